#!/usr/bin/env python3
"""Writes the update manifest (downloadconfig.json) for a folder of game files.

Every file below --folder becomes one member of "file2Update", named by the
file's name, with the URL of its server folder, its folder below the install
folder, its size and its MD5 digest. The updater reads the manifest through
the Windows ANSI code page, so every name must be plain ASCII.
"""

import argparse
import fnmatch
import hashlib
import json
import os
import sys

DEFAULT_NAME = "downloadconfig.json"

# Characters Windows refuses in file names, plus "#" and "%", which would
# change the meaning of the file's URL (the updater inserts names unescaped).
FORBIDDEN = set('<>:"\\|?*#%')

# Names Windows opens as devices, also before an extension ("nul.txt"); the
# updater refuses entries named so.
DEVICES = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"} | {p + d for p in ("COM", "LPT") for d in "123456789"}


class Refusal(Exception):
    pass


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


def md5_of(path):
    digest = hashlib.md5()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def matches(relative, globs):
    return any(fnmatch.fnmatchcase(relative, g) for g in globs)


def collect(folder, output, excludes):
    """Relative "/"-separated paths of the files to list, sorted."""
    # The manifest, its default copy at the top and a leftover of an
    # interrupted write are never listed.
    skip = {os.path.realpath(p) for p in (output, output + ".tmp", os.path.join(folder, DEFAULT_NAME))}
    found = []
    for root, _, files in os.walk(folder):
        for name in files:
            full = os.path.join(root, name)
            relative = os.path.relpath(full, folder).replace(os.sep, "/")
            if os.path.realpath(full) in skip or matches(relative, excludes):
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


def entry_for(folder, relative, base_url, filesize_globs):
    directory, _, name = relative.rpartition("/")
    full = os.path.join(folder, *relative.split("/"))
    fields = {
        "link": base_url + (directory + "/" if directory else ""),
        "checkType": "fileSize" if matches(relative, filesize_globs) else "md5",
        "fileSize": os.path.getsize(full),
        "md5": md5_of(full),
        "path": "/" + directory + "/" if directory else "/",
    }
    return name, fields


def render(entries):
    # Written by hand, not from a dict: files of the same name in different
    # folders are separate members with the same key.
    members = []
    for name, fields in entries:
        body = ",\n".join("      %s: %s" % (json.dumps(k), json.dumps(v)) for k, v in fields.items())
        members.append("    %s: {\n%s\n    }" % (json.dumps(name), body))
    inner = ",\n".join(members)
    return '{\n  "file2Update": {\n' + (inner + "\n" if inner else "") + "  }\n}\n"


def main(argv=None):
    parser = argparse.ArgumentParser(description="Write the updater's manifest for a folder of game files.")
    parser.add_argument("--base-url", required=True,
                        help='http URL of the server folder that holds --folder, e.g. "http://host/KeVindoran/autoupdateKEVD/"')
    parser.add_argument("--folder", required=True, help="folder of game files, laid out as in the install folder")
    parser.add_argument("--output", help="manifest to write (default: FOLDER/%s)" % DEFAULT_NAME)
    parser.add_argument("--check-type-filesize", nargs="+", default=[], metavar="GLOB",
                        help='files compared by size instead of MD5; globs match the path below FOLDER with "/", and "*" also crosses folders')
    parser.add_argument("--exclude", nargs="+", default=[], metavar="GLOB", help="files left out, globs as above")
    args = parser.parse_args(argv)

    try:
        if not os.path.isdir(args.folder):
            raise Refusal("no such folder: %s" % args.folder)
        base_url = args.base_url if args.base_url.endswith("/") else args.base_url + "/"
        if not base_url.lower().startswith("http://"):
            raise Refusal("--base-url must start with http:// (the updater speaks plain HTTP only)")
        if any(ord(c) > 126 or ord(c) < 33 for c in base_url):
            raise Refusal("--base-url must be ASCII without blanks")
        output = args.output or os.path.join(args.folder, DEFAULT_NAME)
        relatives = collect(args.folder, output, args.exclude)
        entries = [entry_for(args.folder, r, base_url, args.check_type_filesize) for r in relatives]
    except (Refusal, OSError) as e:
        print("make_manifest: %s" % e, file=sys.stderr)
        return 2

    # Replaced in one step, so a server never serves half a manifest.
    temporary = output + ".tmp"
    with open(temporary, "w", encoding="ascii", newline="\n") as f:
        f.write(render(entries))
    os.replace(temporary, output)
    print("make_manifest: %d files listed in %s" % (len(entries), output), file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
