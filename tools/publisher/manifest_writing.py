"""The update manifest (downloadconfig.json) of a folder of game files, written.

Every file below --folder becomes one member of "file2Update", named by the
file's name, with the URL of its server folder, its folder below the install
folder, its size and its MD5 and SHA-256 digests. A file of --block-index-from
bytes or more also gets its block index FILE.vbix beside it, named in its
entry. The updater reads the manifest through the Windows ANSI code page, so
every name must be plain ASCII.
The kit's publish and make_manifest write their manifests with these functions.
"""

import argparse
import fnmatch
import hashlib
import json
import os
import sys

from . import block_index, release_record
from .errors import Refusal

DEFAULT_NAME = "downloadconfig.json"

# Characters Windows refuses in file names, plus "#" and "%", which would
# change the meaning of the file's URL (the updater inserts names unescaped).
FORBIDDEN = set('<>:"\\|?*#%')

# Names Windows opens as devices, also before an extension ("nul.txt"); the
# updater refuses entries named so.
DEVICES = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"} | {p + d for p in ("COM", "LPT") for d in "123456789"}


def problem_in(relative):
    """Why a relative path cannot be published as it is, or None."""
    for segment in relative.split("/"):
        if any(ord(c) > 127 for c in segment):
            return "not ASCII (the updater reads names through the ANSI code page)"
        if any(ord(c) < 32 or ord(c) == 127 for c in segment):
            return "control character in the name"
        bad = sorted(FORBIDDEN.intersection(segment))
        if bad:
            return "character %s not allowed in names" % " ".join(repr(c) for c in bad)
        if segment.endswith((".", " ")):
            return "name ends with a dot or blank, which Windows drops"
        if segment.split(".", 1)[0].rstrip(" ").upper() in DEVICES:
            return "a device name on Windows"
    return None


def digests_of(path, index=None):
    """(MD5, SHA-256) of a file as lowercase hex, read once; a block_index.Builder given is fed too."""
    md5, sha256 = hashlib.md5(), hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            md5.update(block)
            sha256.update(block)
            if index:
                index.update(block)
    return md5.hexdigest(), sha256.hexdigest()


def is_block_index(relative):
    return relative.endswith((block_index.SUFFIX, block_index.SUFFIX + ".tmp"))


def matches(relative, globs):
    return any(fnmatch.fnmatchcase(relative, g) for g in globs)


def collect(folder, output, excludes):
    """Relative "/"-separated paths of the files to list, sorted."""
    # The manifest, its default copy at the top, their release records,
    # signatures of older kits, block indexes and leftovers of an interrupted
    # write are never listed.
    manifests = (output, os.path.join(folder, DEFAULT_NAME))
    suffixes = ("", release_record.SUFFIX, release_record.TWO_KEY_SUFFIX, ".sig")
    skip = {os.path.realpath(m + suffix + tmp) for m in manifests for suffix in suffixes for tmp in ("", ".tmp")}
    found = []
    for root, _, files in os.walk(folder):
        for name in files:
            full = os.path.join(root, name)
            relative = os.path.relpath(full, folder).replace(os.sep, "/")
            if os.path.realpath(full) in skip or is_block_index(relative) or matches(relative, excludes):
                continue
            found.append(relative)
    found.sort()

    problems = [(r, problem_in(r)) for r in found]
    problems = [(r, why) for r, why in problems if why]
    # Windows sees names differing only in letter case as one file.
    seen = {}
    for r in found:
        other = seen.setdefault(r.lower(), r)
        if other != r:
            problems.append((r, "same name as %s on Windows (letter case only differs)" % other))
    if problems:
        lines = ["  %s: %s" % (r.encode("ascii", "backslashreplace").decode(), why) for r, why in problems]
        raise Refusal("cannot publish these files (rename or --exclude them):\n" + "\n".join(lines))
    return found


def entry_for(folder, relative, base_url, filesize_globs, index_from):
    """(name, fields, bytes of its block index or None)."""
    directory, _, name = relative.rpartition("/")
    full = os.path.join(folder, *relative.split("/"))
    size = os.path.getsize(full)
    builder = block_index.Builder(size) if index_from and size >= index_from else None
    md5, sha256 = digests_of(full, builder)
    # Updaters ignore fields they do not know, so "sha256" costs older ones nothing.
    fields = {
        "link": base_url + (directory + "/" if directory else ""),
        "checkType": "fileSize" if matches(relative, filesize_globs) else "md5",
        "fileSize": size,
        "md5": md5,
        "sha256": sha256,
        "path": "/" + directory + "/" if directory else "/",
    }
    if not builder:
        return name, fields, None
    try:
        index = builder.finish()
    except ValueError as e:
        raise Refusal("%s: %s" % (relative, e))
    fields["blockIndex"] = name + block_index.SUFFIX
    fields["blockIndexSize"] = len(index)
    fields["blockIndexSha256"] = hashlib.sha256(index).hexdigest()
    return name, fields, index


def render(entries):
    # Written by hand, not from a dict: files of the same name in different
    # folders are separate members with the same key.
    members = []
    for name, fields in entries:
        body = ",\n".join("      %s: %s" % (json.dumps(k), json.dumps(v)) for k, v in fields.items())
        members.append("    %s: {\n%s\n    }" % (json.dumps(name), body))
    inner = ",\n".join(members)
    return '{\n  "file2Update": {\n' + (inner + "\n" if inner else "") + "  }\n}\n"


def checked_base_url(base_url):
    """The base URL with its closing "/", or Refusal."""
    base_url = base_url if base_url.endswith("/") else base_url + "/"
    if not base_url.lower().startswith(("http://", "https://")):
        raise Refusal("--base-url must start with http:// or https://")
    if any(ord(c) > 126 or ord(c) < 33 for c in base_url):
        raise Refusal("--base-url must be ASCII without blanks")
    return base_url


def manifest_entries(folder, base_url, output, filesize_globs, excludes, index_from):
    """(the manifest's entries for a folder (see render), [(path, bytes)] of their block indexes), or Refusal."""
    if not os.path.isdir(folder):
        raise Refusal("no such folder: %s" % folder)
    base_url = checked_base_url(base_url)
    entries, indexes = [], []
    for relative in collect(folder, output, excludes):
        name, fields, index = entry_for(folder, relative, base_url, filesize_globs, index_from)
        entries.append((name, fields))
        if index is not None:
            indexes.append((os.path.join(folder, *relative.split("/")) + block_index.SUFFIX, index))
    return entries, indexes


def remove_stale_indexes(folder, kept, excludes, tool):
    """Removes the block indexes below `folder` this run did not write: their file is gone or below the
    threshold now, and the manifest no longer names them. Excluded paths are left alone."""
    kept = {os.path.realpath(path) for path in kept}
    for root, _, files in os.walk(folder):
        for name in files:
            full = os.path.join(root, name)
            relative = os.path.relpath(full, folder).replace(os.sep, "/")
            if is_block_index(relative) and os.path.realpath(full) not in kept and not matches(relative, excludes):
                os.remove(full)
                print("%s: removed the stale block index %s (its file is gone or below the threshold)"
                      % (tool, full), file=sys.stderr)


def write_atomically(path, data):
    """Replaces `path` in one step, so a server never serves half a file."""
    temporary = path + ".tmp"
    with open(temporary, "wb") as f:
        f.write(data)
    os.replace(temporary, path)


def add_manifest_options(parser):
    """The options that choose what a manifest lists, shared by make_manifest and publish."""
    parser.add_argument("--base-url", required=True, metavar="URL",
                        help='http or https URL of the server folder that holds the game files, e.g. "http://host/KeVindoran/autoupdateKEVD/"')
    parser.add_argument("--output", help="manifest to write (default: %s in the game folder)" % DEFAULT_NAME)
    parser.add_argument("--check-type-filesize", nargs="+", default=[], metavar="GLOB",
                        help='files compared by size instead of MD5; globs match the path below the game folder with "/", and "*" also crosses folders')
    parser.add_argument("--exclude", nargs="+", default=[], metavar="GLOB", help="files left out, globs as above")
    parser.add_argument("--block-index-from", type=byte_count, default=block_index.DEFAULT_FROM, metavar="BYTES",
                        help="write the block index FILE.vbix beside every file of at least BYTES bytes "
                             "(default %d, 4 MiB; 0: none)" % block_index.DEFAULT_FROM)


def byte_count(text):
    if not text.isdigit():
        raise argparse.ArgumentTypeError("a whole number of bytes, 0 or more: %r" % text)
    return int(text)
