"""The proxy's side of an NTLM logon (MS-NLMP): the challenge it sends and
the check of the client's NTLMv2 answer against a known password.

Pure Python: MD4, which NTOWF needs, is written out here because hashlib
has none where OpenSSL 3 left it out.
"""

import hashlib
import hmac
import os
import struct

SIGNATURE = b"NTLMSSP\0"

# The logon the NTLM proxy accepts: a test account of a test domain.
TEST_USER = "player"
TEST_DOMAIN = "PROXYTEST"
TEST_PASSWORD = "Vindoran-proxy-7"

# Negotiate flags the challenge offers.
UNICODE = 0x00000001
REQUEST_TARGET = 0x00000004
NTLM = 0x00000200
ALWAYS_SIGN = 0x00008000
TARGET_TYPE_DOMAIN = 0x00010000
EXTENDED_SESSION_SECURITY = 0x00080000
TARGET_INFO = 0x00800000
VERSION = 0x02000000
NEGOTIATE_128 = 0x20000000
NEGOTIATE_56 = 0x80000000


def md4(data):
    """RFC 1320."""
    def rotl(x, n):
        x &= 0xFFFFFFFF
        return ((x << n) | (x >> (32 - n))) & 0xFFFFFFFF

    rounds = (
        (lambda x, y, z: (x & y) | (~x & z), 0, range(16), (3, 7, 11, 19)),
        (lambda x, y, z: (x & y) | (x & z) | (y & z), 0x5A827999,
         [(i % 4) * 4 + i // 4 for i in range(16)], (3, 5, 9, 13)),
        (lambda x, y, z: x ^ y ^ z, 0x6ED9EBA1,
         (0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15), (3, 9, 11, 15)),
    )
    length = len(data)
    data = data + b"\x80" + b"\0" * ((55 - length) % 64) + struct.pack("<Q", length * 8)
    state = [0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476]
    for block in range(0, len(data), 64):
        x = struct.unpack("<16I", data[block:block + 64])
        v = list(state)
        for function, constant, order, shifts in rounds:
            for i, k in enumerate(order):
                # Each step updates a, d, c, b in turn from the other three.
                t = (-i) % 4
                a, b, c, d = v[t], v[(t + 1) % 4], v[(t + 2) % 4], v[(t + 3) % 4]
                v[t] = rotl(a + function(b, c, d) + x[k] + constant, shifts[i % 4])
        state = [(s_ + v_) & 0xFFFFFFFF for s_, v_ in zip(state, v)]
    return struct.pack("<4I", *state)


def nt_hash_v2(password, user, domain):
    """NTOWFv2: HMAC-MD5 under MD4 of the password, over the upper-cased user and the domain."""
    key = md4(password.encode("utf-16-le"))
    return hmac.new(key, (user.upper() + domain).encode("utf-16-le"), hashlib.md5).digest()


def message_type(token):
    if len(token) < 12 or token[:8] != SIGNATURE:
        return None
    return struct.unpack("<I", token[8:12])[0]


def _field(token, at):
    length, _, offset = struct.unpack("<HHI", token[at:at + 8])
    if offset + length > len(token):
        raise ValueError("an NTLM field ends past its message")
    return token[offset:offset + length]


def _av_pair(kind, value):
    return struct.pack("<HH", kind, len(value)) + value


def challenge(domain=TEST_DOMAIN, server="PROXY"):
    """A CHALLENGE message and its 8-byte server challenge."""
    server_challenge = os.urandom(8)
    target = domain.encode("utf-16-le")
    info = (_av_pair(2, target) + _av_pair(1, server.encode("utf-16-le")) +
            _av_pair(4, "proxytest".encode("utf-16-le")) +
            _av_pair(3, "proxy.proxytest".encode("utf-16-le")) + _av_pair(0, b""))
    flags = (UNICODE | REQUEST_TARGET | NTLM | ALWAYS_SIGN | TARGET_TYPE_DOMAIN |
             EXTENDED_SESSION_SECURITY | TARGET_INFO | VERSION | NEGOTIATE_128 | NEGOTIATE_56)
    head = 56
    message = (SIGNATURE + struct.pack("<I", 2) +
               struct.pack("<HHI", len(target), len(target), head) +
               struct.pack("<I", flags) + server_challenge + b"\0" * 8 +
               struct.pack("<HHI", len(info), len(info), head + len(target)) +
               bytes([6, 1, 0x1D, 0x1C, 0, 0, 0, 15]) + target + info)
    return message, server_challenge


def authenticate_fields(token):
    """User, domain and NT response of an AUTHENTICATE message (Unicode)."""
    if message_type(token) != 3 or len(token) < 64:
        raise ValueError("not an NTLM AUTHENTICATE message")
    nt_response = _field(token, 20)
    domain = _field(token, 28).decode("utf-16-le")
    user = _field(token, 36).decode("utf-16-le")
    return user, domain, nt_response


def verify(token, server_challenge, domain, user, password):
    """Whether the AUTHENTICATE message `token` is domain\\user's NTLMv2 answer
    to `server_challenge` with `password`. Returns (ok, what the client sent)."""
    sent_user, sent_domain, nt_response = authenticate_fields(token)
    seen = "%s\\%s, NT response %d bytes" % (sent_domain, sent_user, len(nt_response))
    # 24 bytes would be NTLMv1, which we do not take.
    if (sent_user.upper(), sent_domain.upper()) != (user.upper(), domain.upper()) or \
            len(nt_response) <= 24:
        return False, seen
    key = nt_hash_v2(password, sent_user, sent_domain)
    proof, blob = nt_response[:16], nt_response[16:]
    expected = hmac.new(key, server_challenge + blob, hashlib.md5).digest()
    return hmac.compare_digest(proof, expected), seen
