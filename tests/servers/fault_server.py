#!/usr/bin/env python3
"""A scriptable HTTP server on 127.0.0.1 for answers nginx will not give.

Usage: fault_server.py [PORT] [--pid FILE] [--tls PORT CERT]   (PORT defaults to 18081)

With --tls the same answers also come over https on the second port, with
the certificate CERT.crt and its key CERT.key.

The path picks the behaviour; every answer but those under /keep/ closes the
connection (over https with TLS's closing alert, unless said otherwise).
Bodies are the repeating pattern byte(i) = i % 251 unless said otherwise, so a
client can check every byte by its offset. Every request is logged (see
/log/TAG).

  /pattern/N             200, Content-Length N, N pattern bytes
  /head204/...           204 No Content to HEAD and GET
  /nolength/N            no Content-Length; GET sends N bytes and closes
  /cut/N                 as /nolength/N, but over https the connection then ends without
                         TLS's closing alert, as when an attacker cuts it
  /identity/N            Transfer-Encoding: identity, no length; GET sends N bytes and closes
  /short/A/N             Content-Length A; GET sends only N (< A) bytes and closes
  /long/A/N              HEAD announces A; GET sends N bytes with Content-Length N
  /announce/N            HEAD announces N; GET sends 16 bytes with Content-Length 16
  /drop/N                Content-Length N; GET sends N/2 bytes, then resets the connection
  /stall/S               reads the request, sends nothing for S seconds, closes
  /stallbody/N/S         Content-Length N; sends N/2 bytes, stalls S seconds, closes
  /endless/A[/G]         a body without end: HEAD announces Content-Length A (0: none), GET
                         announces G (none when left out) and sends pattern bytes until the
                         client goes away
  /drip/MS/N             Content-Length N; GET sends one byte every MS milliseconds
  /redirect              302 Found to /pattern/10
  /status/C              status C with a short text body (none for 1xx, 204, 304)
  /chunked/N             N pattern bytes, chunked, with chunk extensions and a trailer
  /bytes/high            200, the UTF-8 bytes of "Vào"
  /empty                 200, Content-Length 0
  /zero                  200, the body "0"
  /count/K/...           the first K GETs of this exact path get 500, later ones 200 "ok"
  /reset                 forgets the /count/ counters
  /echo                  200, the body is the request head as received
  /ranges/MODE/N         N pattern bytes; a GET with "Range: bytes=A-B" gets, by MODE:
                         good: 206 with those bytes; 416: 416 Range Not Satisfiable;
                         cut: 206 with the right head, half the body, then a close;
                         unframed: 206 without Content-Length, one byte short, then a close;
                         overlong: 206 without Content-Length, one byte more, then a close;
                         a head with one lie, whose body is sent only to a client still
                         there 5 s later (one that refuses the head leaves at once):
                         shifted: bytes A+1..B+1 and a Content-Range that says so;
                         first: Content-Range from A+1; last: Content-Range to B-1;
                         total: Content-Range of N+1 bytes; length: Content-Length one short
  /log/TAG               the log of every request whose path holds TAG, one line each:
                         CONNECTION SEQUENCE METHOD PATH RANGE SENT BODY (RANGE the Range
                         header's value or "-"; SENT the bytes written for the answer, BODY
                         those after its head; SEQUENCE counts the connection's requests)

Under /keep/ the answer leaves the connection open for the next request
(HTTP/1.1 without "Connection: close") unless said otherwise:

  /keep/pattern/N        200, Content-Length N
  /keep/delay/MS/N       as pattern/N after MS milliseconds of silence
  /keep/closing/N        as pattern/N with "Connection: close", yet the server reads on
  /keep/http10/N         as pattern/N as HTTP/1.0 without keep-alive, and the server reads on
  /keep/untilclose/N     no length, N bytes, then only the sending side is shut
                         (the body ends by the close), and the server reads on
  /keep/status/C         status C with a short body of its length, and the server reads on
  /keep/extra/N          as pattern/N, then 100 ms later 7 bytes more
  /keep/halfhead         a part of a head, then a close
"""

import argparse
import asyncio
import http
import itertools
import os
import signal
import socket
import ssl
import struct
import sys

PATTERN_PERIOD = 251
_BLOCK = bytes(i % PATTERN_PERIOD for i in range(PATTERN_PERIOD * 4096))

counters = {}
request_log = []  # every request but those of the log itself, as LoggedRequest
connection_numbers = itertools.count(1)
handlers = set()  # running connection tasks, cancelled at shutdown so stalls cannot hold it up


def pattern(offset, length):
    """Pattern bytes [offset, offset + length)."""
    out = bytearray()
    while length > 0:
        start = offset % PATTERN_PERIOD
        take = min(length, len(_BLOCK) - start)
        out += _BLOCK[start:start + take]
        offset += take
        length -= take
    return bytes(out)


def reason(code):
    try:
        return http.HTTPStatus(code).phrase
    except ValueError:
        return "Unknown"


def head(code, headers=(), version="HTTP/1.1", closing=True):
    lines = ["%s %d %s" % (version, code, reason(code))]
    if closing:
        lines.append("Connection: close")
    lines += ["%s: %s" % h for h in headers]
    return ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1")


async def send_pattern(writer, length):
    offset = 0
    while offset < length:
        take = min(1 << 20, length - offset)
        writer.write(pattern(offset, take))
        await writer.drain()
        offset += take


def reset_connection(writer):
    """Closes with RST instead of FIN, as a crashed peer would."""
    sock = writer.get_extra_info("socket")
    if sock is not None:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    writer.transport.abort()


def number(parts, index, default=None):
    try:
        return int(parts[index])
    except (IndexError, ValueError):
        if default is None:
            raise
        return default


async def respond(method, path, request, writer):
    """Writes the answer; returns True when the connection was already reset."""
    parts = [p for p in path.split("?")[0].split("/") if p]
    kind = parts[0] if parts else ""
    is_head = method == "HEAD"

    def length_head(code, length, extra=()):
        return head(code, [("Content-Length", str(length))] + list(extra))

    if kind == "pattern":
        n = number(parts, 1)
        writer.write(length_head(200, n))
        if not is_head:
            await send_pattern(writer, n)
    elif kind == "head204":
        writer.write(head(204))
    elif kind == "nolength":
        writer.write(head(200))
        if not is_head:
            await send_pattern(writer, number(parts, 1, 1000))
    elif kind == "cut":
        writer.write(head(200))
        if not is_head:
            await send_pattern(writer, number(parts, 1))
        while writer.transport.get_write_buffer_size() > 0:
            await asyncio.sleep(0.01)
        # Under TLS the socket is closed beneath the session: no closing alert.
        sock = writer.get_extra_info("socket")
        if sock is not None:
            sock.shutdown(socket.SHUT_RDWR)
        writer.transport.abort()
        return True
    elif kind == "identity":
        writer.write(head(200, [("Transfer-Encoding", "identity")]))
        if not is_head:
            await send_pattern(writer, number(parts, 1))
    elif kind == "short":
        announced, actual = number(parts, 1), number(parts, 2)
        writer.write(length_head(200, announced))
        if not is_head:
            await send_pattern(writer, actual)
    elif kind == "long":
        announced, actual = number(parts, 1), number(parts, 2)
        writer.write(length_head(200, announced if is_head else actual))
        if not is_head:
            await send_pattern(writer, actual)
    elif kind == "announce":
        writer.write(length_head(200, number(parts, 1) if is_head else 16))
        if not is_head:
            await send_pattern(writer, 16)
    elif kind == "drop":
        n = number(parts, 1)
        writer.write(length_head(200, n))
        if not is_head:
            await send_pattern(writer, n // 2)
            await asyncio.sleep(0.1)  # let the client take what was sent first
            reset_connection(writer)
            return True
    elif kind == "stall":
        await asyncio.sleep(number(parts, 1, 30))
    elif kind == "stallbody":
        n = number(parts, 1)
        writer.write(length_head(200, n))
        if not is_head:
            await send_pattern(writer, n // 2)
            await asyncio.sleep(number(parts, 2, 30))
    elif kind == "endless":
        announced = number(parts, 2, 0) if not is_head else number(parts, 1, 0)
        writer.write(length_head(200, announced) if announced > 0 else head(200))
        if not is_head:
            offset = 0
            while True:
                writer.write(pattern(offset, 1 << 20))
                await writer.drain()
                offset += 1 << 20
    elif kind == "drip":
        pause, n = number(parts, 1) / 1000.0, number(parts, 2)
        writer.write(length_head(200, n))
        if not is_head:
            for offset in range(n):
                await writer.drain()
                await asyncio.sleep(pause)
                writer.write(pattern(offset, 1))
    elif kind == "redirect":
        writer.write(length_head(302, 0, [("Location", "/pattern/10")]))
    elif kind == "status":
        code = number(parts, 1)
        if code < 200 or code in (204, 304):
            writer.write(head(code))
        else:
            body = ("status %d\n" % code).encode()
            writer.write(length_head(code, len(body)))
            if not is_head:
                writer.write(body)
    elif kind == "chunked":
        n = number(parts, 1)
        writer.write(head(200, [("Transfer-Encoding", "chunked")]))
        if not is_head:
            offset, size = 0, 1
            while offset < n:
                take = min(size, n - offset)
                writer.write(b"%x;offset=%d\r\n" % (take, offset) + pattern(offset, take) + b"\r\n")
                await writer.drain()
                offset += take
                size = size * 3 + 1  # varied sizes: 1, 4, 13, 40, ...
            writer.write(b"0\r\nX-Total: %d\r\n\r\n" % n)
    elif kind == "bytes" and parts[1:] == ["high"]:
        body = "Vào".encode("utf-8")
        writer.write(length_head(200, len(body)))
        if not is_head:
            writer.write(body)
    elif kind == "empty":
        writer.write(length_head(200, 0))
    elif kind == "zero":
        writer.write(length_head(200, 1))
        if not is_head:
            writer.write(b"0")
    elif kind == "count":
        failures = number(parts, 1)
        seen = counters.get(path, 0)
        if not is_head:
            counters[path] = seen + 1
        if seen < failures:
            body = b"not yet\n"
            writer.write(length_head(500, len(body)))
        else:
            body = b"ok"
            writer.write(length_head(200, len(body)))
        if not is_head:
            writer.write(body)
    elif kind == "reset":
        counters.clear()
        writer.write(length_head(200, 0))
    elif kind == "echo":
        writer.write(length_head(200, len(request)))
        if not is_head:
            writer.write(request)
    else:
        body = b"no such behaviour\n"
        writer.write(length_head(404, len(body)))
        if not is_head:
            writer.write(body)
    return False


class CountingWriter:
    """The connection's writer, counting the bytes of each answer for the log."""

    def __init__(self, writer):
        self._writer = writer
        self.begin()

    def begin(self):
        self.sent = 0
        self.head_bytes = None
        self._start = b""

    def write(self, data):
        if self.head_bytes is None and len(self._start) < 65536:
            self._start += bytes(data[:65536])
            end = self._start.find(b"\r\n\r\n")
            if end >= 0:
                self.head_bytes = end + 4
        self.sent += len(data)
        self._writer.write(data)

    def body(self):
        return self.sent - self.head_bytes if self.head_bytes is not None else 0

    def __getattr__(self, name):
        return getattr(self._writer, name)


def range_asked(request):
    """(first, last) of the request's "Range: bytes=A-B", or None."""
    for line in request.split(b"\r\n"):
        if line.lower().startswith(b"range: bytes="):
            first, last = line.split(b"=", 1)[1].split(b"-")
            return int(first), int(last)
    return None


def range_header(request):
    for line in request.split(b"\r\n"):
        if line.lower().startswith(b"range:"):
            return line.split(b":", 1)[1].strip().decode("latin-1")
    return "-"


class LoggedRequest:
    """A request in the log from its arrival on; its answer's counts once it has been written."""

    def __init__(self, connection, sequence, method, path, request):
        self.fields = (connection, sequence, method, path, range_header(request))
        self.sent = self.body = 0

    def line(self):
        return "%d %d %s %s %s" % self.fields + " %d %d" % (self.sent, self.body)


async def client_left(reader, seconds):
    """Whether the client closes the connection within `seconds` without sending more."""
    try:
        return await asyncio.wait_for(reader.read(1), seconds) == b""
    except asyncio.TimeoutError:
        return False
    except ConnectionError:
        return True


async def respond_ranges(method, parts, request, reader, writer):
    mode, n = parts[1], number(parts, 2)
    asked = range_asked(request)
    if method == "HEAD" or asked is None:
        writer.write(head(200, [("Content-Length", str(n))]))
        if method != "HEAD":
            await send_pattern(writer, n)
        return
    if mode == "416":
        writer.write(head(416, [("Content-Length", "0"), ("Content-Range", "bytes */%d" % n)]))
        return
    first, last = asked
    length = last - first + 1
    if mode in ("good", "cut"):
        writer.write(head(206, [("Content-Length", str(length)),
                                ("Content-Range", "bytes %d-%d/%d" % (first, last, n))]))
        writer.write(pattern(first, length if mode == "good" else length // 2))
        return
    if mode in ("unframed", "overlong"):
        writer.write(head(206, [("Content-Range", "bytes %d-%d/%d" % (first, last, n))]))
        writer.write(pattern(first, length - 1 if mode == "unframed" else length + 1))
        return
    said_first, said_last, total, sent = first, last, n, length
    if mode == "shifted":
        said_first, said_last = first + 1, min(last + 1, n - 1)
        sent = said_last - said_first + 1
    elif mode == "first":
        said_first += 1
    elif mode == "last":
        said_last -= 1
    elif mode == "total":
        total += 1
    elif mode == "length":
        sent -= 1
    else:
        raise ValueError(mode)
    writer.write(head(206, [("Content-Length", str(sent)),
                            ("Content-Range", "bytes %d-%d/%d" % (said_first, said_last, total))]))
    await writer.drain()
    if not await client_left(reader, 5):
        writer.write(pattern(said_first, sent))


async def respond_kept(method, parts, writer):
    """Answers a /keep/ path; returns whether the server reads on."""
    kind = parts[1] if len(parts) > 1 else ""
    is_head = method == "HEAD"

    def answer(n, **options):
        writer.write(head(200, [("Content-Length", str(n))], **options))
        if not is_head:
            writer.write(pattern(0, n))

    if kind == "pattern":
        answer(number(parts, 2), closing=False)
    elif kind == "delay":
        await asyncio.sleep(number(parts, 2) / 1000.0)
        answer(number(parts, 3), closing=False)
    elif kind == "closing":
        answer(number(parts, 2))
    elif kind == "http10":
        answer(number(parts, 2), version="HTTP/1.0", closing=False)
    elif kind == "untilclose":
        writer.write(head(200, closing=False))
        if not is_head:
            writer.write(pattern(0, number(parts, 2)))
        await writer.drain()
        writer.write_eof()
    elif kind == "status":
        code = number(parts, 2)
        body = ("status %d\n" % code).encode()
        writer.write(head(code, [("Content-Length", str(len(body)))], closing=False))
        if not is_head:
            writer.write(body)
    elif kind == "extra":
        answer(number(parts, 2), closing=False)
        await writer.drain()
        await asyncio.sleep(0.1)
        writer.write(b"garbage")
    elif kind == "halfhead":
        writer.write(b"HTTP/1.1 200 OK\r\nContent-Len")
        return False
    else:
        raise ValueError(kind)
    return True


async def handle(reader, raw_writer):
    handlers.add(asyncio.current_task())
    writer = CountingWriter(raw_writer)
    connection = next(connection_numbers)
    sequence = 0
    try:
        reads_on = True
        while reads_on:
            request = await reader.readuntil(b"\r\n\r\n")
            method, path = request.split(b"\r\n", 1)[0].decode("latin-1").split(" ")[:2]
            parts = [p for p in path.split("?")[0].split("/") if p]
            kind = parts[0] if parts else ""
            sequence += 1
            writer.begin()
            reads_on = False
            logged = LoggedRequest(connection, sequence, method, path, request)
            if kind != "log":
                request_log.append(logged)
            try:
                if kind == "log":
                    tag = path[len("/log/"):]
                    body = "".join(r.line() + "\n" for r in request_log if tag in r.fields[3])
                    writer.write(head(200, [("Content-Length", str(len(body.encode())))]))
                    writer.write(body.encode())
                elif kind == "keep":
                    reads_on = await respond_kept(method, parts, writer)
                elif kind == "ranges":
                    await respond_ranges(method, parts, request, reader, writer)
                elif await respond(method, path, request, writer):
                    return
            except (ValueError, IndexError):
                body = b"bad parameters\n"
                writer.write(head(400, [("Content-Length", str(len(body)))]) + body)
                reads_on = False
            finally:
                logged.sent, logged.body = writer.sent, writer.body()
            await writer.drain()
    except (ConnectionError, asyncio.IncompleteReadError, asyncio.LimitOverrunError, ValueError,
            RuntimeError):  # RuntimeError: a request on a connection whose sending side is shut
        pass
    except asyncio.CancelledError:
        writer.transport.abort()  # shutting down; ending quietly keeps asyncio from logging it
    finally:
        handlers.discard(asyncio.current_task())
        if not writer.transport.is_closing():
            writer.close()
        try:
            await writer.wait_closed()
        except (ConnectionError, OSError):
            pass


async def serve(port, pid_file, tls):
    server = await asyncio.start_server(handle, "127.0.0.1", port, reuse_address=True, backlog=128)
    if tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(tls[1] + ".crt", tls[1] + ".key")
        secure = await asyncio.start_server(handle, "127.0.0.1", int(tls[0]), ssl=context,
                                            reuse_address=True, backlog=128)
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
        server.close()
        if tls:
            secure.close()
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
    parser.add_argument("port", nargs="?", type=int, default=18081)
    parser.add_argument("--pid", metavar="FILE")
    parser.add_argument("--tls", nargs=2, metavar=("PORT", "CERT"))
    args = parser.parse_args()
    asyncio.run(serve(args.port, args.pid, args.tls))
    return 0


if __name__ == "__main__":
    sys.exit(main())
