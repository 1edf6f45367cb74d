#!/usr/bin/env python3
"""The publisher's kit: a signing key, a release in the server's folders, and a
check of the live server as the updater sees it.

  publisher_kit.py keygen ~/vindoran-keys/publisher.pem    (once; public-key KEY prints its text again)
  publisher_kit.py publish --game-folder DIR --base-url URL
                   [--self-update-folder DIR [--exe EXE] [--config INI]]
                   [--key KEY [--number N] [--valid-days D]]
  publisher_kit.py refresh --game-folder DIR --key KEY [--valid-days D]    (daily, from cron)
  publisher_kit.py check --manifest-url URL [--self-update-url URL] [--public-key TEXT [--game-folder DIR]]
                   [--digests]

Python 3 standard library and the openssl command; see tools/README.md.
"""

import argparse
import base64
import glob
import hashlib
import http.client
import json
import os
import re
import subprocess
import sys
import tempfile
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_manifest  # noqa: E402  (the manifest's rules live there)
from make_manifest import Refusal  # noqa: E402
import release_record  # noqa: E402
from release_record import Record, RecordError  # noqa: E402

SELF_UPDATE_PATH = "KeVindoran/UpdateSelf_KEVD/"
EXE_NAME = "AutoupdateVindoran.exe"
CONFIG_NAME = "config.ini"
DIGEST_NAME = "md5.txt"
# Every P-256 public key's SubjectPublicKeyInfo starts with these bytes.
KEY_TEXT_PREFIX = "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAE"
KEY_TEXT_LENGTH = 124
# Files that mark a folder as served to players.
PUBLISHED_MARKERS = (make_manifest.DEFAULT_NAME, DIGEST_NAME)
DAY = 86400
# A record this close to its expiry is a problem: a missed refresh stops every signed player.
EXPIRING_DAYS = 7
# An expiry years away would undo what the expiry is for.
MAX_VALID_DAYS = 3650


class UsageError(Exception):
    pass


# ---------------------------------------------------------------- keys

# No helper program may hold a publish or a check for ever.
TOOL_SECONDS = 60


def openssl(*arguments):
    """Runs openssl; its stdout as bytes, or Refusal with its own error."""
    try:
        done = subprocess.run(("openssl",) + arguments, capture_output=True, timeout=TOOL_SECONDS)
    except FileNotFoundError:
        raise Refusal("openssl is not installed (apt-get install openssl)")
    except subprocess.TimeoutExpired:
        raise Refusal(f"openssl {arguments[0]} did not end within {TOOL_SECONDS} s")
    if done.returncode != 0:
        last = done.stderr.decode(errors="replace").strip().splitlines()
        raise Refusal("openssl %s failed: %s" % (arguments[0], last[-1] if last else "exit %d" % done.returncode))
    return done.stdout


def public_key_text(private_key):
    """The one-line public key text of a private key file, or Refusal."""
    if not os.path.isfile(private_key):
        raise Refusal("no such key file: %s" % private_key)
    der = openssl("pkey", "-in", private_key, "-pubout", "-outform", "DER")
    text = base64.b64encode(der).decode("ascii")
    if not text.startswith(KEY_TEXT_PREFIX) or len(text) != KEY_TEXT_LENGTH:
        raise Refusal("%s is not an ECDSA P-256 key (make one with keygen)" % private_key)
    return text


def public_key_pem(text):
    lines = [text[i:i + 64] for i in range(0, len(text), 64)]
    return "-----BEGIN PUBLIC KEY-----\n%s\n-----END PUBLIC KEY-----\n" % "\n".join(lines)


def checked_key_text(text):
    """The public key text stripped of blanks, or UsageError."""
    text = text.strip()
    try:
        der = base64.b64decode(text, validate=True)
    except ValueError:
        der = b""
    if len(text) != KEY_TEXT_LENGTH or not text.startswith(KEY_TEXT_PREFIX) or len(der) != 91:
        raise UsageError("the public key text is not a P-256 key's (124 characters starting %s)" % KEY_TEXT_PREFIX)
    return text


def verifies(public_pem_path, data, signature):
    """Whether `signature` (DER) is the key's signature of `data`."""
    with tempfile.TemporaryDirectory() as work:
        data_path, signature_path = os.path.join(work, "data"), os.path.join(work, "sig")
        for path, content in ((data_path, data), (signature_path, signature)):
            with open(path, "wb") as f:
                f.write(content)
        done = subprocess.run(["openssl", "dgst", "-sha256", "-verify", public_pem_path,
                               "-signature", signature_path, data_path], capture_output=True,
                              timeout=TOOL_SECONDS)
    return done.returncode == 0


def is_below(path, folder):
    path, folder = os.path.realpath(path), os.path.realpath(folder)
    return path == folder or path.startswith(folder.rstrip(os.sep) + os.sep)


def published_folder_holding(folder):
    """The folder at or above `folder` that holds a served file, or None."""
    folder = os.path.realpath(folder)
    while True:
        if any(os.path.exists(os.path.join(folder, m)) for m in PUBLISHED_MARKERS):
            return folder
        parent = os.path.dirname(folder)
        if parent == folder:
            return None
        folder = parent


def nearest_folder(path):
    """`path`'s folder, or its nearest ancestor that exists."""
    folder = os.path.dirname(path)
    while not os.path.isdir(folder):
        folder = os.path.dirname(folder)
    return folder


def unignored_in_git(path):
    """Whether git would let `path` be committed: in a work tree and not ignored."""
    folder = nearest_folder(path)
    try:
        inside = subprocess.run(["git", "-C", folder, "rev-parse", "--is-inside-work-tree"],
                                capture_output=True, text=True, timeout=TOOL_SECONDS)
        if inside.returncode != 0 or inside.stdout.strip() != "true":
            return False
        ignored = subprocess.run(["git", "-C", folder, "check-ignore", "-q", "--", os.path.relpath(path, folder)],
                                 capture_output=True, timeout=TOOL_SECONDS)
    except FileNotFoundError:  # no git, no work tree to leak into
        return False
    return ignored.returncode != 0


def refuse_key_path(path):
    """Refusal when a new private key at `path` could leak or be lost."""
    if os.path.lexists(path):
        raise Refusal("%s exists; a key is never overwritten (move it away first)" % path)
    served = published_folder_holding(nearest_folder(path))
    if served:
        raise Refusal("%s is inside %s, which looks published (it holds %s); keep the key off the server"
                      % (path, served, " or ".join(PUBLISHED_MARKERS)))
    if unignored_in_git(path):
        raise Refusal("%s is inside a git work tree and not ignored; keep the key out of the repository" % path)


def keygen(args):
    path = os.path.abspath(args.private_key)
    refuse_key_path(path)
    pem = openssl("genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256")
    os.makedirs(os.path.dirname(path), mode=0o700, exist_ok=True)
    # Created 0600 from the start, never readable by others even for a moment.
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    with os.fdopen(fd, "wb") as f:
        os.fchmod(f.fileno(), 0o600)
        f.write(pem)
    text = public_key_text(path)
    print(text)
    print("build with it: cmake --preset release -DVINDORAN_PUBLISHER_KEY=%s" % text)
    print("keygen: private key in %s; keep a copy offline, never on the server or in git" % path, file=sys.stderr)
    return 0


def public_key(args):
    print(public_key_text(args.private_key))
    return 0


# ---------------------------------------------------------------- the release record

def now():
    return int(time.time())


def record_path_of(manifest_path):
    return manifest_path + release_record.SUFFIX


def signed_record(private_key, record):
    """The record with its signature made by the key."""
    with tempfile.TemporaryDirectory() as work:
        message = os.path.join(work, "message")
        with open(message, "wb") as f:
            f.write(record.signed_message())
        record.signature = openssl("dgst", "-sha256", "-sign", private_key, message)
    return record


def record_verifies(record, public_pem_path):
    return verifies(public_pem_path, record.signed_message(), record.signature)


def read_record(path):
    """The Record in the file at `path`, None when there is no file, Refusal when it is no record."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except FileNotFoundError:
        return None
    try:
        return release_record.parse(data)
    except RecordError as e:
        raise Refusal("the record %s cannot be read (%s); move it away and give --number" % (path, e))


def expiry(days):
    if not 1 <= days <= MAX_VALID_DAYS:
        raise UsageError("--valid-days must be 1 to %d" % MAX_VALID_DAYS)
    return now() + days * DAY


def when(expires):
    return time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime(expires))


def file_line(data):
    return len(data), hashlib.sha256(data).hexdigest()


# ---------------------------------------------------------------- publish

def put_served_file(path, data):
    """Puts one served file in place in one step; a signature left from older kits goes first."""
    if os.path.lexists(path + ".sig"):
        os.remove(path + ".sig")
    make_manifest.write_atomically(path, data)
    return path


def read_release_file(path, what):
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        raise Refusal("cannot read the %s: %s" % (what, e))
    if not data:
        raise Refusal("the %s %s is empty; the updater refuses an empty download" % (what, path))
    return data


def self_update_files(args):
    """[(name, bytes)] for the self-update folder, in upload order, md5.txt last."""
    exe = read_release_file(args.exe or os.path.join(args.self_update_folder, EXE_NAME), "exe")
    config_path = args.config or os.path.join(args.self_update_folder, CONFIG_NAME)
    if not args.config and not os.path.isfile(config_path):
        raise Refusal("%s holds no %s and no --config was given; the updater downloads it too"
                      % (args.self_update_folder, CONFIG_NAME))
    config = read_release_file(config_path, CONFIG_NAME)
    # 32 lowercase hex digits and nothing else: any other byte makes every
    # updater download itself again and roll back.
    digest = hashlib.md5(exe).hexdigest().encode("ascii")
    return [(EXE_NAME, exe), (CONFIG_NAME, config), (DIGEST_NAME, digest)]


def written_folders(args, output):
    folders = [args.game_folder, os.path.dirname(os.path.abspath(output))]
    return folders + ([args.self_update_folder] if args.self_update_folder else [])


def served_root(game_folder, base_url):
    """The folder the web server serves from: the game folder less the base URL's path; None when
    the folder does not end in that path (an alias or a rewrite: the root is not known here)."""
    segments = [urllib.parse.unquote(s) for s in urllib.parse.urlsplit(base_url).path.split("/") if s]
    parts = os.path.realpath(game_folder).split(os.sep)
    if segments and parts[-len(segments):] != segments:
        return None
    return os.sep.join(parts[:len(parts) - len(segments)]) or os.sep


def refuse_key_where_served(key, args, output):
    for folder in written_folders(args, output):
        if is_below(key, folder):
            raise Refusal("the private key %s is inside %s, which this release writes to the server; "
                          "keep the key elsewhere" % (key, folder))
    root = served_root(args.game_folder, args.base_url)
    if root is None:
        print("publish: warning: %s does not end in the path of %s, so the served root is unknown; make sure "
              "the web server cannot serve %s" % (args.game_folder, args.base_url, key), file=sys.stderr)
    elif is_below(key, root):
        raise Refusal("the private key %s is inside %s, the folder the web server serves (the game folder "
                      "less the base URL's path); anyone could download it: keep the key elsewhere" % (key, root))


def check_publish_arguments(args, output):
    if args.exe and not args.self_update_folder:
        raise UsageError("--exe needs --self-update-folder")
    if args.config and not args.self_update_folder:
        raise UsageError("--config needs --self-update-folder")
    if args.self_update_folder and not os.path.isdir(args.self_update_folder):
        raise Refusal("no such folder: %s" % args.self_update_folder)
    if args.self_update_folder and os.path.realpath(args.self_update_folder) == os.path.realpath(args.game_folder):
        raise UsageError("the self-update folder cannot be the game folder: the updater would come as a game file")
    if args.number is not None and not args.key:
        raise UsageError("--number needs --key: an unsigned release has no record")
    if args.key:
        if not args.self_update_folder:
            raise UsageError("--key needs --self-update-folder: the signed record names the updater and "
                             "config.ini that players take from it")
        refuse_key_where_served(args.key, args, output)
        public_key_text(args.key)  # a key that cannot sign stops the release before any write


def next_number(args, current):
    """The new release's number: one above the current record's, or --number when it is higher."""
    last = current.number if current else 0
    if args.number is None:
        return last + 1
    if args.number <= last:
        raise Refusal("--number %d is not higher than the current record's %d; players who took that one "
                      "would refuse this release" % (args.number, last))
    if args.number >= release_record.LIMIT:
        raise UsageError("--number must be below 2^63")
    return args.number


def refuse_exe_without_key(exe, key_text):
    """Refusal for an updater build that would not trust the signing key."""
    if key_text.encode("ascii") not in exe:
        raise Refusal("the exe does not hold this key's public text: signed, it would move every player to an "
                      "updater that does not trust this key, for good. Build it with -DVINDORAN_PUBLISHER_KEY=%s"
                      % key_text)


def warn_of_empty_files(entries):
    for name, fields in entries:
        if fields["fileSize"] == 0:
            print("publish: warning: %s%s is empty; the updater refuses an empty download, so a player "
                  "without the file cannot get it" % (fields["path"].lstrip("/"), name), file=sys.stderr)


def publish(args):
    output = args.output or os.path.join(args.game_folder, make_manifest.DEFAULT_NAME)
    record_path = record_path_of(output)
    check_publish_arguments(args, output)
    try:
        current = read_record(record_path)
    except Refusal:
        if args.key:
            raise
        current = None  # an unsigned release removes it anyway
    excludes = list(args.exclude)
    if args.self_update_folder and is_below(args.self_update_folder, args.game_folder):
        # The updater's own files are no game files.
        inner = os.path.relpath(os.path.realpath(args.self_update_folder), os.path.realpath(args.game_folder))
        excludes.append(glob.escape(inner.replace(os.sep, "/")) + "/*")
    entries, indexes = make_manifest.manifest_entries(args.game_folder, args.base_url, output,
                                                      args.check_type_filesize, excludes, args.block_index_from)
    served = self_update_files(args) if args.self_update_folder else []
    manifest = make_manifest.render(entries).encode("ascii")
    record = None
    if args.key:
        refuse_exe_without_key(dict(served)[EXE_NAME], public_key_text(args.key))
        channel = os.path.basename(output)
        release_record.check_channel(channel)
        files = {"manifest": file_line(manifest), "launcher": file_line(dict(served)[EXE_NAME]),
                 "config": file_line(dict(served)[CONFIG_NAME])}
        record = signed_record(args.key, Record(next_number(args, current), expiry(args.valid_days), channel, files))
    warn_of_empty_files(entries)

    # Everything the record names is in place before the record, everything
    # the manifest names before the manifest.
    written = [put_served_file(path, data) for path, data in indexes]
    written += [put_served_file(os.path.join(args.self_update_folder, name), data) for name, data in served]
    written.append(put_served_file(output, manifest))
    # Only once the manifest names them no more.
    make_manifest.remove_stale_indexes(args.game_folder, [path for path, _ in indexes], excludes, "publish")
    if record:
        make_manifest.write_atomically(record_path, record.render())
        written.append(record_path)
    elif os.path.lexists(record_path):
        # It names other files now: a signed updater would refuse it anyway.
        os.remove(record_path)
        print("publish: warning: removed the record %s%s" % (record_path, "; the next signed release needs "
              "--number %d or higher" % (current.number + 1) if current else ""), file=sys.stderr)

    print("publish: %d game files listed, %d with a block index; %s. Upload in this order:"
          % (len(entries), len(indexes), "record %d signed, valid until %s" % (record.number, when(record.expires))
             if record else "unsigned (no record)"))
    print("  the game files, then")
    for path in written:
        print("  " + path)
    return 0


# ---------------------------------------------------------------- refresh

def public_pem_of(private_key, work):
    path = os.path.join(work, "public.pem")
    with open(path, "wb") as f:
        f.write(openssl("pkey", "-in", private_key, "-pubout"))
    return path


def refresh(args):
    manifest_path = args.manifest or os.path.join(args.game_folder, make_manifest.DEFAULT_NAME)
    record_path = record_path_of(manifest_path)
    if is_below(args.key, args.game_folder):
        raise Refusal("the private key %s is inside the served folder %s; keep the key elsewhere"
                      % (args.key, args.game_folder))
    record = read_record(record_path)
    if record is None:
        raise Refusal("no record %s to refresh: publish with --key first" % record_path)
    with tempfile.TemporaryDirectory() as work:
        if not record_verifies(record, public_pem_of(args.key, work)):
            raise Refusal("the record %s does not verify with this key (another key signed it, or it changed "
                          "since); publish again" % record_path)
    if record.channel != os.path.basename(manifest_path):
        raise Refusal("the record is of channel %s, not %s" % (record.channel, os.path.basename(manifest_path)))
    # A record that no longer names the served files would only be refused
    # by every player until it expires: refreshing it hides nothing.
    named = [("manifest", manifest_path)]
    if args.self_update_folder:
        named += [("launcher", os.path.join(args.self_update_folder, EXE_NAME)),
                  ("config", os.path.join(args.self_update_folder, CONFIG_NAME))]
    for name, path in named:
        if file_line(read_release_file(path, name)) != record.files[name]:
            raise Refusal("%s is not the %s the record names; publish again" % (path, name))
    record.expires = expiry(args.valid_days)
    make_manifest.write_atomically(record_path, signed_record(args.key, record).render())
    print("refresh: record %d of %s valid until %s; upload %s" % (record.number, record.channel,
                                                                  when(record.expires), record_path))
    return 0


# ---------------------------------------------------------------- the updater's reading of a manifest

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
    why = make_manifest.problem_in((path.replace("\\", "/").strip("/") + "/" + name).lstrip("/"))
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


# ---------------------------------------------------------------- HTTP as the updater speaks it

HOST_CHARACTERS = re.compile(r"[A-Za-z0-9\-._~!$&'()*+,;=%]+")


def request_target(address):
    """(host, port, target) the updater would send for `address`, or ValueError."""
    scheme, separator, rest = address.partition("://")
    if not separator or not scheme:
        raise ValueError("not a URL")
    if scheme.lower() != "http":
        raise ValueError("the updater speaks plain http:// only")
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
    return host, int(port or 80), encoded


class Reply:
    def __init__(self, status, headers, body, length, md5, sha256):
        self.status, self.headers, self.body = status, headers, body
        self.length, self.md5, self.sha256 = length, md5, sha256

    def content_length(self):
        value = self.headers.get("content-length", "")
        return int(value) if value.isdigit() else None


class Client:
    """HEAD and GET over kept-alive connections; redirects are never followed."""

    def __init__(self, timeout=20):
        self.timeout = timeout
        self.idle = {}

    def request(self, method, url, keep_body=True):
        host, port, target = request_target(url)
        for attempt in (1, 2):
            connection = self.idle.pop((host, port), None)
            reused = connection is not None
            connection = connection or http.client.HTTPConnection(host, port, timeout=self.timeout)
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
                self.idle[(host, port)] = connection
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


# ---------------------------------------------------------------- check

class Report:
    def __init__(self):
        self.problems = 0
        self.files = 0

    def problem(self, what, url, why):
        self.problems += 1
        print("PROBLEM: %s %s: %s" % (what, url, why), flush=True)


def status_problem(reply, method):
    """Why the updater fails on this status, or None. A download's HEAD needs 200, a text's GET any 2xx."""
    if 300 <= reply.status < 400:
        return "HTTP %d redirect to %s, which the updater does not follow" % (
            reply.status, reply.headers.get("location", "(no Location)"))
    if method == "HEAD" and reply.status != 200:
        return "HTTP %d (the updater downloads only on 200)" % reply.status
    if not 200 <= reply.status < 300:
        return "HTTP %d" % reply.status
    return None


def try_fetch(client, url, method="GET", keep_body=True):
    """(reply, None), or (None, why the updater would not get the file)."""
    try:
        reply = client.request(method, url, keep_body)
    except ValueError as e:
        return None, "bad URL: %s" % e
    except (OSError, http.client.HTTPException) as e:
        return None, "cannot fetch: %s" % (str(e) or type(e).__name__)
    why = status_problem(reply, method)
    return (None, why) if why else (reply, None)


def fetch(client, report, what, url, method="GET", keep_body=True):
    """The reply, or None after reporting why the updater would not get the file."""
    reply, why = try_fetch(client, url, method, keep_body)
    if why:
        report.problem(what, url, why)
    return reply


def download_problem(head, expected_size):
    """Why a download of a file with this HEAD reply fails or never ends, or None."""
    length = head.content_length()
    if length is None:
        return "no Content-Length: the updater refuses the download"
    if length == 0:
        return "Content-Length 0: the updater refuses an empty download"
    if expected_size is not None and length != expected_size:
        return ("served size %d, the manifest says %d: a file changed after publishing? "
                "(publish again)" % (length, expected_size))
    return None


def check_download(client, report, what, url, expected_size=None, get=False, keep_body=False):
    """HEAD as the updater does before a download, then a GET when asked; the last reply, or None."""
    head = fetch(client, report, what, url, "HEAD")
    if head is None:
        return None
    why = download_problem(head, expected_size)
    if why:
        report.problem(what, url, why)
        return None
    if not get:
        return head
    reply = fetch(client, report, what, url, keep_body=keep_body)
    if reply is not None and reply.length != head.content_length():
        report.problem(what, url, "GET gave %d bytes, HEAD announced %d: the updater refuses the download"
                       % (reply.length, head.content_length()))
        return None
    return reply


def check_entry(client, report, entry, digests, signed):
    url = entry["link"] + entry["name"]
    what = (entry["path"] + entry["name"]).lstrip("/")
    report.files += 1
    why = entry_problem(entry, signed)
    if why:
        report.problem(what, url, why)
        return
    if entry["blockIndex"]:
        check_block_index(client, report, entry)
    reply = check_download(client, report, what, url, entry["fileSize"], get=digests)
    if reply is None or not digests:
        return
    listed = [("MD5", reply.md5, entry["md5"].lower()), ("SHA-256", reply.sha256, entry["sha256"].lower())]
    differing = ["%s %s, listed %s" % (kind, served, wanted) for kind, served, wanted in listed
                 if wanted and served != wanted]
    if differing:
        report.problem(what, url, "served bytes are not the listed ones (%s): a file changed after publishing? "
                       "(publish again)" % "; ".join(differing))


def check_block_index(client, report, entry):
    """The entry's block index is served with the size and SHA-256 the entry lists (it is small: always read)."""
    url = entry["link"] + entry["blockIndex"]
    what = (entry["path"] + entry["blockIndex"]).lstrip("/")
    report.files += 1
    reply = check_download(client, report, what, url, entry["blockIndexSize"], get=True)
    wanted = entry["blockIndexSha256"].lower()
    if reply is not None and reply.sha256 != wanted:
        report.problem(what, url, "served SHA-256 %s, the manifest says %s: an index changed after publishing? "
                       "(publish again)" % (reply.sha256, wanted))


def check_manifest(client, report, url, public_pem, digests):
    """Checks the manifest and its files; the manifest's reply, or None."""
    name = url.rsplit("/", 1)[-1] or "manifest"
    manifest = fetch(client, report, name, url)
    if manifest is None:
        return None
    report.files += 1
    entries, problems = read_manifest(manifest.body)
    for why in problems:
        report.problem(name, url, why)
    for entry in entries:
        # The updater never downloads an entry of the manifest's own name.
        if entry["name"] != make_manifest.DEFAULT_NAME:
            check_entry(client, report, entry, digests, public_pem is not None)
    return manifest


def digest_text_problem(body):
    """What is wrong with md5.txt's exact bytes, or None."""
    if re.fullmatch(rb"[0-9a-f]{32}", body):
        return None
    consequence = "; every player downloads the updater again and rolls back"
    core = body.strip()
    if not core:
        return "blank: it must hold the exe's MD5 as 32 lowercase hex digits" + consequence
    if body.startswith(b"\xef\xbb\xbf"):
        return "starts with a byte-order mark: only the 32 hex digits may be there" + consequence
    if not re.fullmatch(rb"[0-9a-fA-F]{32}", core):
        return "not 32 lowercase hex digits (%r)%s" % (body[:40], consequence)
    around = body.replace(core, b"", 1)
    faults = [fault for fault, present in (
        ("has a line end", b"\n" in around or b"\r" in around),
        ("has blanks around the digits", b" " in around or b"\t" in around),
        ("has upper-case hex digits", core != core.lower())) if present]
    return " and ".join(faults) + consequence


def check_self_update(client, report, folder_url, public_pem):
    """Checks the self-update folder; {record line name: (URL, reply or None)}."""
    folder_url = folder_url if folder_url.endswith("/") else folder_url + "/"
    digest_url, exe_url, config_url = (folder_url + n for n in (DIGEST_NAME, EXE_NAME, CONFIG_NAME))
    digest = fetch(client, report, DIGEST_NAME, digest_url)
    if digest is not None:
        report.files += 1
        why = digest_text_problem(digest.body)
        if why:
            report.problem(DIGEST_NAME, digest_url, why)
    exe = check_download(client, report, EXE_NAME, exe_url, get=True, keep_body=True)
    if exe is not None:
        report.files += 1
        # A digest not even of the right form has had its line already.
        published = digest.body.strip().lower().decode("latin-1") if digest is not None else ""
        if re.fullmatch(r"[0-9a-f]{32}", published) and published != exe.md5:
            report.problem(DIGEST_NAME, digest_url, "says %s, the served exe's MD5 is %s: every player downloads "
                           "the updater and rolls back" % (published, exe.md5))
    signed = public_pem is not None
    config = check_download(client, report, CONFIG_NAME, config_url, get=signed, keep_body=signed)
    if config is not None:
        report.files += 1
    return {"launcher": (exe_url, exe), "config": (config_url, config)}


def check_against_published(report, url, reply, record, game_folder):
    """Whether the served record is the one the game folder holds, the last one published."""
    path = os.path.join(game_folder, record.channel + release_record.SUFFIX)
    published = read_record(path)
    if published is None:
        raise UsageError("no record %s to compare the served one with" % path)
    if record.number < published.number:
        report.problem(record.channel + release_record.SUFFIX, url, "number %d is lower than the last published "
                       "%d: an older release is served (upload %s)" % (record.number, published.number, path))
    elif reply.body != published.render():
        report.problem(record.channel + release_record.SUFFIX, url, "not the record last published (%s): "
                       "upload it" % path)


def check_record(client, report, manifest_url, served, public_pem, game_folder):
    """The signed record: it verifies, is current, and names the served files."""
    channel = manifest_url.rsplit("/", 1)[-1]
    what, url = channel + release_record.SUFFIX, manifest_url + release_record.SUFFIX
    reply, why = try_fetch(client, url)
    if why:
        report.problem(what, url, "%s: a signed updater takes nothing without its release record" % why)
        return
    report.files += 1
    try:
        record = release_record.parse(reply.body)
    except RecordError as e:
        report.problem(what, url, "not a release record: %s" % e)
        return
    if not record_verifies(record, public_pem):
        report.problem(what, url, "does not verify with this public key (signed by another key, or changed "
                       "after signing)")
        return
    if record.channel != channel:
        report.problem(what, url, "channel %s, but the manifest is %s" % (record.channel, channel))
    left = record.expires - now()
    if left <= 0:
        report.problem(what, url, "expired at %s: signed players update nothing (run refresh)" % when(record.expires))
    elif left < EXPIRING_DAYS * DAY:
        report.problem(what, url, "expires at %s, within %d days (run refresh)" % (when(record.expires),
                                                                                   EXPIRING_DAYS))
    for name, (file_url, file_reply) in served.items():
        if file_reply is not None and (file_reply.length, file_reply.sha256) != record.files[name]:
            report.problem(name, file_url, "served %d bytes of SHA-256 %s, the record names %d bytes of %s: "
                           "a signed updater refuses it (publish again)"
                           % (file_reply.length, file_reply.sha256, *record.files[name]))
    if game_folder:
        check_against_published(report, url, reply, record, game_folder)


def usable_public_key(args, work):
    """The path of a PEM made from the given key text, or None for an unsigned check."""
    text = args.public_key
    if args.public_key_file:
        try:
            with open(args.public_key_file, encoding="ascii") as f:
                text = f.read()
        except (OSError, UnicodeDecodeError) as e:
            raise UsageError("cannot read the public key file: %s" % e)
    if text is None:
        return None
    path = os.path.join(work, "public.pem")
    with open(path, "w") as f:
        f.write(public_key_pem(checked_key_text(text)))
    if subprocess.run(["openssl", "pkey", "-pubin", "-in", path, "-noout"], capture_output=True,
                      timeout=TOOL_SECONDS).returncode:
        raise UsageError("openssl does not read the public key text as a key")
    return path


def check(args):
    if not args.manifest_url and not args.self_update_url:
        raise UsageError("give --manifest-url and/or --self-update-url")
    if args.game_folder and not (args.manifest_url and (args.public_key or args.public_key_file)):
        raise UsageError("--game-folder needs --manifest-url and a public key: it compares the served record")
    report, client = Report(), Client()
    with tempfile.TemporaryDirectory() as work:
        public_pem = usable_public_key(args, work)
        served = {}
        if args.manifest_url:
            manifest = check_manifest(client, report, args.manifest_url, public_pem, args.digests)
            served["manifest"] = (args.manifest_url, manifest)
        if args.self_update_url:
            served.update(check_self_update(client, report, args.self_update_url, public_pem))
        if args.manifest_url and public_pem:
            check_record(client, report, args.manifest_url, served, public_pem, args.game_folder)
    if report.problems:
        print("check: %d problem%s; players would fail" % (report.problems, "" if report.problems == 1 else "s"))
        return 1
    print("check: no problem in %d files%s" % (report.files, ", the release record verified" if public_pem else ""))
    return 0


# ---------------------------------------------------------------- command line

def add_valid_days(parser):
    parser.add_argument("--valid-days", type=int, default=30, metavar="D",
                        help="the record expires D days from now (default 30); refresh it well before")


def parser_of_commands():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True, metavar="COMMAND")

    p = commands.add_parser("keygen", help="make the publisher's P-256 key pair (once)",
                            description="Writes a new private key (mode 0600, never over a file, never in a "
                                        "published folder or an unignored git path) and prints the public key "
                                        "text to build the updater with.")
    p.add_argument("private_key", metavar="PRIVATE_KEY_PATH")
    p.set_defaults(run=keygen)

    p = commands.add_parser("public-key", help="print the public key text of a private key",
                            description="Prints the one-line public key text (for VINDORAN_PUBLISHER_KEY).")
    p.add_argument("private_key", metavar="PRIVATE_KEY_PATH")
    p.set_defaults(run=public_key)

    p = commands.add_parser("publish", help="write a release into the server's folders",
                            formatter_class=argparse.RawDescriptionHelpFormatter,
                            description="Writes the manifest of the game folder and, with --self-update-folder, "
                                        "the updater's files and md5.txt;\nwith --key the signed release "
                                        "record MANIFEST.release beside the manifest, last.\n"
                                        "Upload in the same order: game files and their block indexes, exe and "
                                        "config.ini, md5.txt, the manifest, the record last;\nthen run check.")
    p.add_argument("--game-folder", required=True, metavar="DIR",
                   help="the served game-update folder, laid out as an install folder")
    make_manifest.add_manifest_options(p)
    p.add_argument("--self-update-folder", metavar="DIR", help="the served folder KeVindoran/UpdateSelf_KEVD/")
    p.add_argument("--exe", metavar="EXE", help="the updater to publish (copied as %s; default: keep the "
                                                "folder's own)" % EXE_NAME)
    p.add_argument("--config", metavar="INI", help="the config.ini to publish (default: keep the folder's own)")
    p.add_argument("--key", metavar="PRIVATE_KEY_PATH",
                   help="sign the release with a record (needs --self-update-folder; the exe must hold this key's "
                        "public text); without it the release is unsigned and an old record is removed")
    p.add_argument("--number", type=int, metavar="N",
                   help="the record's number (default: one above the game folder's current record)")
    add_valid_days(p)
    p.set_defaults(run=publish)

    p = commands.add_parser("refresh", help="sign the current record again with a new expiry (for cron)",
                            description="Re-signs the game folder's record with a new expiry; number, channel, "
                                        "sizes and digests stay. Refuses a record that does not verify with the "
                                        "key or no longer names the files beside it. Exit 0 when refreshed, 2 "
                                        "when refused; upload the record after.")
    p.add_argument("--game-folder", required=True, metavar="DIR", help="the served game-update folder")
    p.add_argument("--manifest", metavar="FILE",
                   help="the manifest publish wrote (default: %s in the game folder)" % make_manifest.DEFAULT_NAME)
    p.add_argument("--self-update-folder", metavar="DIR", help="also check its exe and config.ini against the record")
    p.add_argument("--key", required=True, metavar="PRIVATE_KEY_PATH")
    add_valid_days(p)
    p.set_defaults(run=refresh)

    p = commands.add_parser("check", help="check a live server as the updater sees it",
                            description="Fetches the manifest and the self-update folder (and with a public key "
                                        "the release record), reports one PROBLEM line per fault a player would "
                                        "meet, and a record that expires within %d days; exit 1 when there is "
                                        "one." % EXPIRING_DAYS)
    p.add_argument("--manifest-url", metavar="URL",
                   help="the manifest's URL (the Server setting + downloadconfig.json)")
    p.add_argument("--self-update-url", metavar="URL",
                   help="the self-update folder's URL (HOST/%s)" % SELF_UPDATE_PATH)
    key = p.add_mutually_exclusive_group()
    key.add_argument("--public-key", metavar="TEXT",
                     help="check the release record (MANIFEST.release) with this public key text")
    key.add_argument("--public-key-file", metavar="FILE", help="the same, read from a file")
    p.add_argument("--game-folder", metavar="DIR",
                   help="the publisher's game folder: its record must be the one served")
    p.add_argument("--digests", action="store_true", help="download every game file and compare its digests")
    p.set_defaults(run=check)
    return parser


def main(argv=None):
    parser = parser_of_commands()
    args = parser.parse_args(argv)
    try:
        return args.run(args)
    except (UsageError, Refusal, RecordError, OSError) as e:
        print("%s: %s" % (args.command, e), file=sys.stderr)
        return 2


if __name__ == "__main__":
    sys.exit(main())
