"""The signed release record served beside the manifest: its exact bytes, read and written.

Pure functions over bytes; signing and verifying are the kit's (openssl). The format is
described in tools/README.md ("The release record").
"""

import base64
import re

SUFFIX = ".release"  # served at the manifest's URL + SUFFIX
FIRST_LINE = b"AutoupdateVindoran release 1"
# Signed before the record's lines, so that nothing else the key ever signed passes as a record.
CONTEXT = b"AutoupdateVindoran release record\0"
MAX_BYTES = 4096
LIMIT = 2 ** 63
FILES = ("manifest", "launcher", "config")

DECIMAL = re.compile(rb"0|[1-9][0-9]*")
SHA256 = re.compile(rb"[0-9a-f]{64}")
CHANNEL = re.compile(rb"[\x21-\x7e]{1,255}")
BASE64 = re.compile(rb"[A-Za-z0-9+/]+={0,2}")


class RecordError(ValueError):
    pass


class Record:
    """number, expires, channel, files {name: (size, sha256)}, signature (DER bytes)."""

    def __init__(self, number, expires, channel, files, signature=b""):
        self.number, self.expires, self.channel = number, expires, channel
        self.files, self.signature = dict(files), signature

    def body(self):
        """The first seven lines, the part that the signature covers."""
        lines = [FIRST_LINE.decode(), "number %d" % self.number, "expires %d" % self.expires,
                 "channel %s" % self.channel]
        lines += ["%s %d %s" % (name, self.files[name][0], self.files[name][1]) for name in FILES]
        return "".join(line + "\n" for line in lines).encode("ascii")

    def signed_message(self):
        return CONTEXT + self.body()

    def render(self):
        return self.body() + b"signature " + base64.b64encode(self.signature) + b"\n"


def decimal(text, what, low=0):
    if not DECIMAL.fullmatch(text):
        raise RecordError("%s %r is no plain decimal number" % (what, text))
    value = int(text)
    if not low <= value < LIMIT:
        raise RecordError("%s %d is out of range" % (what, value))
    return value


def check_channel(channel):
    """RecordError for a manifest name that cannot be a record's channel."""
    if not CHANNEL.fullmatch(channel.encode("ascii", "replace")):
        raise RecordError("the manifest's name %r cannot be a channel: 1 to 255 printable ASCII characters, "
                          "no blank" % channel)


def parse(data):
    """A Record from a served record's exact bytes, or RecordError naming the first fault."""
    if len(data) > MAX_BYTES:
        raise RecordError("longer than %d bytes" % MAX_BYTES)
    if not data.endswith(b"\n"):
        raise RecordError("does not end with a line end")
    lines = data[:-1].split(b"\n")
    if len(lines) != 8:
        raise RecordError("%d lines, a record has 8" % len(lines))
    if lines[0] != FIRST_LINE:
        raise RecordError("the first line is not %r" % FIRST_LINE.decode())
    fields = []
    for line, key in zip(lines[1:], (b"number", b"expires", b"channel") + tuple(n.encode() for n in FILES)
                         + (b"signature",)):
        parts = line.split(b" ")
        if parts[0] != key or len(parts) != (3 if key.decode() in FILES else 2):
            raise RecordError("expected a %r line, found %r" % (key.decode(), line[:60]))
        fields.append(parts[1:])
    number = decimal(fields[0][0], "number", 1)
    expires = decimal(fields[1][0], "expires")
    if not CHANNEL.fullmatch(fields[2][0]):
        raise RecordError("channel %r is not 1 to 255 printable ASCII characters" % fields[2][0])
    files = {}
    for name, (size, digest) in zip(FILES, fields[3:6]):
        if not SHA256.fullmatch(digest):
            raise RecordError("%s digest %r is not 64 lower-case hex digits" % (name, digest))
        files[name] = (decimal(size, name + " size"), digest.decode())
    text = fields[6][0]
    try:
        if not BASE64.fullmatch(text) or len(text) % 4:
            raise ValueError
        signature = base64.b64decode(text, validate=True)
    except ValueError:
        raise RecordError("the signature is not padded base64")
    return Record(number, expires, fields[2][0].decode(), files, signature)
