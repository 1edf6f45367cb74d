"""The signed release record served beside the manifest: its exact bytes, read and written.

Pure functions over bytes; signing and verifying are the kit's (openssl). The format is
described in tools/README.md ("The release record").
"""

import base64
import re

SUFFIX = ".release"  # served at the manifest's URL + SUFFIX
TWO_KEY_SUFFIX = ".release2"  # the two-key record, for updaters built with an expiry key
FIRST_LINE = b"AutoupdateVindoran release 1"
TWO_KEY_FIRST_LINE = b"AutoupdateVindoran release 2"
# Signed before the record's lines, so that nothing else the key ever signed passes as a record,
# and no expiry's signature as a release's.
CONTEXT = b"AutoupdateVindoran release record\0"
EXPIRY_CONTEXT = b"AutoupdateVindoran release expiry\0"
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


class TwoKeyRecord(Record):
    """A record whose release key signs the content with `until`, its own bound, in place of the expiry;
    the expiry key signs `expires` (at most `until`) for that content, as `renewal` (DER bytes)."""

    def __init__(self, number, until, channel, files, signature=b"", expires=0, renewal=b""):
        super().__init__(number, until, channel, files, signature)
        self.until, self.expires, self.renewal = until, expires, renewal

    def body(self):
        lines = super().body().split(b"\n")
        lines[0], lines[2] = TWO_KEY_FIRST_LINE, b"until %d" % self.until
        return b"\n".join(lines)

    def expiry_line(self):
        return b"expires %d\n" % self.expires

    def renewal_message(self):
        return EXPIRY_CONTEXT + self.body() + self.expiry_line()

    def render(self):
        return super().render() + self.expiry_line() + b"renewal " + base64.b64encode(self.renewal) + b"\n"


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


def _fields(data, first_line, keys):
    """The fields after the key of each line of a record of `first_line`'s form, whose lines after the
    first have `keys`; RecordError naming the first fault."""
    if len(data) > MAX_BYTES:
        raise RecordError("longer than %d bytes" % MAX_BYTES)
    if not data.endswith(b"\n"):
        raise RecordError("does not end with a line end")
    lines = data[:-1].split(b"\n")
    if len(lines) != len(keys) + 1:
        raise RecordError("%d lines, a record has %d" % (len(lines), len(keys) + 1))
    if lines[0] != first_line:
        raise RecordError("the first line is not %r" % first_line.decode())
    fields = []
    for line, key in zip(lines[1:], keys):
        parts = line.split(b" ")
        if parts[0] != key or len(parts) != (3 if key.decode() in FILES else 2):
            raise RecordError("expected a %r line, found %r" % (key.decode(), line[:60]))
        fields.append(parts[1:])
    return fields


def _signature(text, what):
    try:
        if not BASE64.fullmatch(text) or len(text) % 4:
            raise ValueError
        signature = base64.b64decode(text, validate=True)
        # Pad bits that are not zero: a text that the updater refuses, though the bytes decode the same.
        if base64.b64encode(signature) != text:
            raise ValueError
        return signature
    except ValueError:
        raise RecordError("the %s is not padded base64" % what)


def _content(fields, bound_name):
    """number, bound, channel, files and signature of the first eight lines' fields."""
    number = decimal(fields[0][0], "number", 1)
    bound = decimal(fields[1][0], bound_name)
    if not CHANNEL.fullmatch(fields[2][0]):
        raise RecordError("channel %r is not 1 to 255 printable ASCII characters" % fields[2][0])
    files = {}
    for name, (size, digest) in zip(FILES, fields[3:6]):
        if not SHA256.fullmatch(digest):
            raise RecordError("%s digest %r is not 64 lower-case hex digits" % (name, digest))
        files[name] = (decimal(size, name + " size"), digest.decode())
    return number, bound, fields[2][0].decode(), files, _signature(fields[6][0], "signature")


def _keys(bound):
    return (b"number", bound, b"channel") + tuple(n.encode() for n in FILES) + (b"signature",)


def parse(data):
    """A Record from a served record's exact bytes, or RecordError naming the first fault."""
    number, expires, channel, files, signature = _content(_fields(data, FIRST_LINE, _keys(b"expires")), "expires")
    return Record(number, expires, channel, files, signature)


def parse_two_key(data):
    """A TwoKeyRecord from a served two-key record's exact bytes, or RecordError naming the first fault."""
    fields = _fields(data, TWO_KEY_FIRST_LINE, _keys(b"until") + (b"expires", b"renewal"))
    number, until, channel, files, signature = _content(fields, "until")
    return TwoKeyRecord(number, until, channel, files, signature, decimal(fields[7][0], "expires"),
                        _signature(fields[8][0], "renewal"))
