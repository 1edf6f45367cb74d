"""The manifest read as the updater reads it, and the entries it would refuse."""

import json
import re

from . import manifest_writing

MISSING = object()


class JsonObject(list):
    """An object's members in document order, duplicates kept, as the updater sees them."""

    def first(self, key):
        """The first member of that exact key counts, as in the updater."""
        for k, value in self:
            if k == key:
                return value
        return MISSING


def refuse_constant(name):
    raise ValueError("%s is not JSON" % name)


def text_of(value):
    """A value as the updater reads it: numbers as written, objects, arrays and absence empty."""
    if isinstance(value, str):
        return value
    if value is True or value is False or value is None:
        return json.dumps(value)
    return ""


def size_from_text(text):
    """fileSize as the updater reads it: signed decimal 64-bit, anything else 0."""
    if not re.fullmatch(r"[+-]?[0-9]+", text):
        return 0
    value = int(text)
    return value if -2 ** 63 <= value < 2 ** 63 else 0


def read_manifest(body):
    """([entry fields dict], [problem]) from the manifest's bytes, read as the updater reads them."""
    problems = []
    mark = body.startswith(b"\xef\xbb\xbf")
    if mark:
        problems.append("starts with a UTF-8 byte-order mark: on most systems the updater rejects the file")
    odd = next((i for i, b in enumerate(body) if b > 127 and i >= 3 * mark), None)
    body = body[3 * mark:]
    if odd is not None:
        problems.append("non-ASCII byte at offset %d: the updater reads it through the player's ANSI code page" % odd)
    if not body.strip():
        return [], problems + ["empty: the updater rejects it"]
    text = body.decode("cp1258", errors="replace")  # a Vietnamese player's code page
    try:
        if "\0" in text:
            raise ValueError("NUL character")
        document = json.loads(text, object_pairs_hook=JsonObject, parse_int=str, parse_float=str,
                              parse_constant=refuse_constant)
    except ValueError as e:
        return [], problems + ["not valid JSON (%s): the updater rejects it" % e]
    except RecursionError:
        return [], problems + ["nested too deeply to check"]
    if not isinstance(document, JsonObject):
        return [], problems + ["not a JSON object: the updater rejects it"]
    files = document.first("file2Update")
    if not isinstance(files, JsonObject):
        return [], problems + ['no "file2Update" object: the updater rejects it']
    entries = []
    for name, fields in files:
        if isinstance(fields, JsonObject):
            entry = {key: text_of(fields.first(key)) for key in ("link", "checkType", "md5", "sha256", "path")}
            entry["fileSize"] = size_from_text(text_of(fields.first("fileSize")))
            entry["has_sha256"] = fields.first("sha256") is not MISSING
            entry["blockIndex"] = text_of(fields.first("blockIndex"))
            entry["blockIndexSize"] = size_from_text(text_of(fields.first("blockIndexSize")))
            entry["blockIndexSha256"] = text_of(fields.first("blockIndexSha256"))
            entry["name"] = name
            entries.append(entry)
    return entries, problems


DEVICES = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}


def unsafe_segment(segment):
    if not segment or any(ord(c) < 0x20 or 0x7F <= ord(c) <= 0x9F or c == ":" for c in segment):
        return True
    if segment[-1] in ". ":
        return True
    stem = segment.split(".", 1)[0].rstrip(" ")
    upper = "".join(c.upper() if "a" <= c <= "z" else c for c in stem)
    # Windows counts the superscript digits one to three as port digits too.
    port = len(upper) == 4 and upper[:3] in ("COM", "LPT") and upper[3] in "123456789\u00b9\u00b2\u00b3"
    return upper in DEVICES or port


def refused_by_updater(path, name):
    """Whether the updater refuses the entry's local path (its joined path and name)."""
    # The name goes into the file's URL as it is, where "#" and "?" end the path.
    if "#" in name or "?" in name:
        return True
    joined = "\\" + name if path in ("", "/") else path + name
    if not joined or joined[0] not in "/\\" or joined[1:2] in ("/", "\\"):
        return True
    segments = re.split(r"[/\\]", joined[1:])
    return unsafe_segment(segments[-1]) or any(s and unsafe_segment(s) for s in segments[:-1])


def entry_problem(entry, signed):
    """Why the updater cannot keep this entry current, or None; no server needed."""
    name, path = entry["name"], entry["path"]
    if refused_by_updater(path, name):
        return "the updater refuses this entry's path %r + name %r" % (path, name)
    why = manifest_writing.problem_in((path.replace("\\", "/").strip("/") + "/" + name).lstrip("/"))
    if why:
        return "name %r: %s" % (path + name, why)
    if entry["checkType"] not in ("md5", "fileSize"):
        return 'checkType %r: only "md5" and "fileSize" work; once a player has the file it is never updated' \
            % entry["checkType"]
    md5 = entry["md5"]
    # A signed updater takes a download only when it has the listed MD5.
    if (md5 or signed or entry["checkType"] == "md5") and not re.fullmatch(r"[0-9a-fA-F]{32}", md5):
        return "md5 %r is not 32 hex digits: players %s" % (
            md5, "never get the file" if signed else "download the file on every run")
    if entry["has_sha256"] and not re.fullmatch(r"[0-9a-fA-F]{64}", entry["sha256"]):
        return "sha256 %r is not 64 hex digits: a signed updater refuses the file" % entry["sha256"]
    if signed and not entry["has_sha256"]:
        return "no sha256: a signed updater refuses the file"
    return None
