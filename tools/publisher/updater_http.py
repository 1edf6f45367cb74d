"""HTTP as the updater speaks it: the request it sends for a URL, over kept-alive connections."""

import hashlib
import http.client
import re
import ssl

HOST_CHARACTERS = re.compile(r"[A-Za-z0-9\-._~!$&'()*+,;=%]+")


def request_target(address):
    """(scheme, host, port, target) the updater would send for `address`, or ValueError."""
    scheme, separator, rest = address.partition("://")
    if not separator or not scheme:
        raise ValueError("not a URL")
    scheme = scheme.lower()
    if scheme not in ("http", "https"):
        raise ValueError("the updater speaks http:// and https:// only")
    end = min([i for i in (rest.find(c) for c in "/?#") if i >= 0] or [len(rest)])
    authority, target = rest[:end], rest[end:].split("#", 1)[0]
    host, _, port = authority.partition(":")
    if authority.startswith("["):
        raise ValueError("an IPv6 address: the updater connects over IPv4 only")
    if not HOST_CHARACTERS.fullmatch(host):
        raise ValueError("bad host name")
    if port and not (re.fullmatch(r"[0-9]{1,5}", port) and 0 < int(port) < 65536):
        raise ValueError("bad port")
    encoded = "" if target.startswith("/") else "/"
    for c in target:
        if 0xD800 <= ord(c) <= 0xDFFF:
            c = "\ufffd"
        if 0x20 < ord(c) < 0x7F and c not in '"<>\\^`{|}':
            encoded += c
        else:
            encoded += "".join("%%%02X" % b for b in c.encode("utf-8"))
    return scheme, host, int(port or (443 if scheme == "https" else 80)), encoded


class Reply:
    def __init__(self, status, headers, body, length, md5, sha256):
        self.status, self.headers, self.body = status, headers, body
        self.length, self.md5, self.sha256 = length, md5, sha256

    def content_length(self):
        value = self.headers.get("content-length", "")
        return int(value) if value.isdigit() else None


class Client:
    """HEAD and GET over kept-alive connections; redirects are never followed. https checks the server's
    certificate and name against this machine's CA store, as the updater does against Windows' roots."""

    def __init__(self, timeout=20):
        self.timeout = timeout
        self.idle = {}
        self.tls = None

    def connect(self, scheme, host, port):
        if scheme == "http":
            return http.client.HTTPConnection(host, port, timeout=self.timeout)
        if self.tls is None:
            self.tls = ssl.create_default_context()
        return http.client.HTTPSConnection(host, port, timeout=self.timeout, context=self.tls)

    def request(self, method, url, keep_body=True):
        scheme, host, port, target = request_target(url)
        for attempt in (1, 2):
            connection = self.idle.pop((scheme, host, port), None)
            reused = connection is not None
            connection = connection or self.connect(scheme, host, port)
            try:
                connection.request(method, target, headers={"Accept-Encoding": "identity"})
                response = connection.getresponse()
                reply = self.read(response, keep_body)
            except (OSError, http.client.HTTPException):
                connection.close()
                if reused and attempt == 1:  # the server closed an idle connection
                    continue
                raise
            if response.will_close:
                connection.close()
            else:
                self.idle[(scheme, host, port)] = connection
            return reply

    @staticmethod
    def read(response, keep_body):
        md5, sha256, kept, length = hashlib.md5(), hashlib.sha256(), [], 0
        for block in iter(lambda: response.read(1 << 20), b""):
            md5.update(block)
            sha256.update(block)
            length += len(block)
            if keep_body:
                kept.append(block)
        headers = {k.lower(): v for k, v in response.getheaders()}
        return Reply(response.status, headers, b"".join(kept), length, md5.hexdigest(), sha256.hexdigest())
