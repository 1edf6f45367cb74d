#!/usr/bin/env python3
"""A small forward proxy on 127.0.0.1 for the client's proxy tests.

Usage: proxy_server.py PORT [--pid FILE]

Two listeners:
  PORT      forwards absolute-form GET and HEAD ("GET http://host:port/path") to the
            origin and tunnels CONNECT host:port; keeps the client's connection open
            between requests when the origin's answer is framed by its length.
  PORT + 1  answers every request with 407 and Proxy-Authenticate: Basic.
  PORT + 2  wants an NTLM logon (offered as Negotiate and as NTLM) on each connection
            before it forwards or tunnels as PORT does: user PROXYTEST\player with
            the password in ntlm.py's TEST_PASSWORD, checked as NTLMv2.

Host names ending in ".proxytest" resolve to 127.0.0.1 here only, so a request
for one can reach the origin through this proxy and nowhere else.

An origin-form request to the forwarding listener itself is its control:
  /seen      200, one line per request it (or the logon proxy) received:
             "<connection number> <request line>", and from the logon proxy
             " | " and what logon came with it (never the token itself)
  /forget    forgets what it saw, and sets the logon proxy's ways back
  /logon?offer=NTLM
             the logon proxy offers NTLM alone (not Negotiate)
  /logon?close=polite|silent
             the logon proxy closes the connection after its challenge, saying
             so (Connection: close; a request that still comes within a
             second is logged first) or not (a 407 framed by its length)
"""

import argparse
import asyncio
import base64
import binascii
import os
import signal
import sys
import urllib.parse

import ntlm

seen = []
DEFAULT_WAYS = {"offer": "both", "close": ""}
ways = dict(DEFAULT_WAYS)
connections = 0
handlers = set()


def answer(code, text, extra=(), body=b"", close=False, head=False):
    """A response; to a HEAD (`head`) without its body, which only has its length."""
    lines = ["HTTP/1.1 %d %s" % (code, text), "Content-Length: %d" % len(body)]
    lines += ["%s: %s" % h for h in extra]
    if close:
        lines.append("Connection: close")
    return ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1") + (b"" if head else body)


def origin_address(authority, default_port):
    host, _, port = authority.rpartition(":") if authority.count(":") == 1 else (authority, "", "")
    if not host:
        host, port = authority, ""
    if host.startswith("["):
        host = host[1:-1]
    if host.endswith(".proxytest"):
        host = "127.0.0.1"
    return host, int(port) if port else default_port


def split_head(head):
    lines = head.decode("latin-1").split("\r\n")
    return lines[0], [l for l in lines[1:] if l]


async def pipe(reader, writer):
    try:
        while True:
            data = await reader.read(1 << 16)
            if not data:
                break
            writer.write(data)
            await writer.drain()
    except (ConnectionError, OSError):
        pass
    finally:
        writer.close()


async def tunnel(target, reader, writer):
    host, port = origin_address(target, 443)
    try:
        o_reader, o_writer = await asyncio.open_connection(host, port)
    except OSError:
        writer.write(answer(502, "Bad Gateway", close=True))
        return False
    writer.write(b"HTTP/1.1 200 Connection established\r\n\r\n")
    await writer.drain()
    await asyncio.gather(pipe(reader, o_writer), pipe(o_reader, writer))
    return False


async def forward(method, target, headers, writer):
    """Relays one request; returns whether the client's connection may stay open."""
    rest = target[len("http://"):]
    authority, slash, path = rest.partition("/")
    host, port = origin_address(authority, 80)
    try:
        o_reader, o_writer = await asyncio.open_connection(host, port)
    except OSError:
        writer.write(answer(502, "Bad Gateway", close=True))
        return False
    hop = ("connection", "proxy-connection")
    kept = [h for h in headers if h.split(":")[0].strip().lower() not in hop]
    request = "%s /%s HTTP/1.1\r\n%s\r\nConnection: close\r\n\r\n" % (
        method, path, "\r\n".join(kept))
    o_writer.write(request.encode("latin-1"))
    await o_writer.drain()
    response = await o_reader.read()
    o_writer.close()
    head, _, body = response.partition(b"\r\n\r\n")
    status, lines = split_head(head)
    lines = [l for l in lines if l.split(":")[0].strip().lower() != "connection"]
    framed = any(l.lower().startswith("content-length:") for l in lines) or method == "HEAD"
    lines.append("Via: 1.1 proxytest")
    if not framed:
        lines.append("Connection: close")
    writer.write(("\r\n".join([status] + lines) + "\r\n\r\n").encode("latin-1") + body)
    return framed


async def carry(method, target, headers, reader, writer):
    """Carries one request as a forward proxy: a CONNECT's tunnel, or a GET or
    HEAD in absolute form. False when the connection is over."""
    if method == "CONNECT":
        await tunnel(target, reader, writer)
        return False
    if method not in ("GET", "HEAD") or not target.startswith("http://"):
        writer.write(answer(400, "Bad Request", close=True))
        return False
    return await forward(method, target, headers, writer)


async def handle_forwarding(reader, writer):
    global connections
    connections += 1
    number = connections
    while True:
        head = await reader.readuntil(b"\r\n\r\n")
        line, headers = split_head(head)
        method, target = line.split(" ")[:2]
        if target == "/seen":
            writer.write(answer(200, "OK", body="".join(s + "\n" for s in seen).encode("latin-1")))
        elif target == "/forget":
            seen.clear()
            ways.update(DEFAULT_WAYS)
            writer.write(answer(200, "OK"))
        elif target.startswith("/logon?"):
            asked = dict(urllib.parse.parse_qsl(target.partition("?")[2]))
            if set(asked) - set(ways):
                writer.write(answer(400, "Bad Request"))
            else:
                ways.update(asked)
                writer.write(answer(200, "OK"))
        else:
            seen.append("%d %s" % (number, line))
            if not await carry(method, target, headers, reader, writer):
                return
        await writer.drain()


async def handle_demanding(reader, writer):
    await reader.readuntil(b"\r\n\r\n")
    body = b"credentials needed\n"
    writer.write(answer(407, "Proxy Authentication Required",
                        [("Proxy-Authenticate", 'Basic realm="proxytest"')], body, close=True))


def header_value(headers, name):
    for line in headers:
        key, _, value = line.partition(":")
        if key.strip().lower() == name:
            return value.strip()
    return None


async def note_after_close(number, reader):
    """Logs a request that comes after a Connection: close, which no client
    may send; waits a second for one before the close."""
    try:
        head = await asyncio.wait_for(reader.readuntil(b"\r\n\r\n"), 1.0)
    except (asyncio.TimeoutError, asyncio.IncompleteReadError, ConnectionError):
        return
    seen.append("%d %s | after its close" % (number, split_head(head)[0]))


async def handle_logon(reader, writer):
    """One connection to the NTLM proxy: the logon, then what the forwarding listener does."""
    global connections
    connections += 1
    number = connections
    logged_on = False
    server_challenge = None
    while True:
        offer = [("Proxy-Authenticate", "NTLM")]
        if ways["offer"] != "NTLM":
            offer.insert(0, ("Proxy-Authenticate", "Negotiate"))
        head = await reader.readuntil(b"\r\n\r\n")
        line, headers = split_head(head)
        method, target = line.split(" ")[:2]
        what = "none"
        if not logged_on:
            scheme, _, data = (header_value(headers, "proxy-authorization") or "").partition(" ")
            token = base64.b64decode(data.strip() or "", validate=True) if data.strip() else b""
            kind = ntlm.message_type(token)
            if scheme not in ("NTLM", "Negotiate") or kind not in (1, 3):
                seen.append("%d %s | %s" % (number, line, what))
                writer.write(answer(407, "Proxy Authentication Required", offer, b"logon needed\n",
                                    head=method == "HEAD"))
                await writer.drain()
                continue
            if kind == 1:
                message, server_challenge = ntlm.challenge()
                seen.append("%d %s | %s negotiate" % (number, line, scheme))
                reply = [("Proxy-Authenticate", scheme + " " + base64.b64encode(message).decode())]
                closing = ways["close"]
                writer.write(answer(407, "Proxy Authentication Required", reply, b"go on\n",
                                    close=closing == "polite", head=method == "HEAD"))
                await writer.drain()
                if closing == "polite":
                    await note_after_close(number, reader)
                if closing:
                    return
                continue
            ok, sent = (ntlm.verify(token, server_challenge, ntlm.TEST_DOMAIN, ntlm.TEST_USER,
                                     ntlm.TEST_PASSWORD)
                        if server_challenge else (False, "no challenge"))
            what = "%s authenticate %s %s" % (scheme, sent, "accepted" if ok else "refused")
            server_challenge = None
            if not ok:
                seen.append("%d %s | %s" % (number, line, what))
                writer.write(answer(407, "Proxy Authentication Required", offer, b"refused\n",
                                    head=method == "HEAD"))
                await writer.drain()
                continue
            logged_on = True
        seen.append("%d %s | %s" % (number, line, what))
        kept = [h for h in headers if not h.lower().startswith("proxy-authorization:")]
        if not await carry(method, target, kept, reader, writer):
            return
        await writer.drain()


def guarded(handler):
    async def run(reader, writer):
        handlers.add(asyncio.current_task())
        try:
            await handler(reader, writer)
            await writer.drain()
        except (ConnectionError, asyncio.IncompleteReadError, asyncio.LimitOverrunError,
                ValueError, OSError, binascii.Error):
            pass
        except asyncio.CancelledError:
            writer.transport.abort()
        finally:
            handlers.discard(asyncio.current_task())
            if not writer.transport.is_closing():
                writer.close()
    return run


async def serve(port, pid_file):
    servers = [
        await asyncio.start_server(guarded(handle_forwarding), "127.0.0.1", port,
                                   reuse_address=True),
        await asyncio.start_server(guarded(handle_demanding), "127.0.0.1", port + 1,
                                   reuse_address=True),
        await asyncio.start_server(guarded(handle_logon), "127.0.0.1", port + 2,
                                   reuse_address=True),
    ]
    if pid_file:
        with open(pid_file, "w") as f:
            f.write("%d\n" % os.getpid())
    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, stop.set)
    try:
        await stop.wait()
    finally:
        for server in servers:
            server.close()
        for task in list(handlers):
            task.cancel()
        await asyncio.gather(*handlers, return_exceptions=True)
        if pid_file:
            try:
                os.unlink(pid_file)
            except FileNotFoundError:
                pass


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("port", type=int)
    parser.add_argument("--pid", metavar="FILE")
    args = parser.parse_args()
    asyncio.run(serve(args.port, args.pid))
    return 0


if __name__ == "__main__":
    sys.exit(main())
