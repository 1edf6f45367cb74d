"""The publisher's kit (tools/publisher_kit.py) against a real nginx.

Each case writes its server folders under $VD_WWW/kit/<case>/ and checks
them through $VD_HTTP, the nginx that serves $VD_WWW.
"""

import base64
import collections
import contextlib
import hashlib
import io
import json
import os
import re
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import time
import unittest

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools")
KIT = os.path.join(TOOLS, "publisher_kit.py")
MAKE_MANIFEST = os.path.join(TOOLS, "make_manifest.py")
sys.path.insert(0, TOOLS)
from publisher import block_index  # noqa: E402
from publisher import objects as publisher_objects  # noqa: E402
import publisher_kit  # noqa: E402

HTTP = os.environ.get("VD_HTTP", "").rstrip("/")
WWW = os.environ.get("VD_WWW", "")
# nginx's https servers over the same folder: a good certificate, and one for another name.
HTTPS = os.environ.get("VD_HTTPS", "").rstrip("/")
HTTPS_WRONG_NAME = os.environ.get("VD_HTTPS_WRONG_NAME", "").rstrip("/")
DAY = 86400
# What the record's signature covers besides its first seven lines, written
# out here as the format gives it rather than taken from the kit.
CONTEXT = b"AutoupdateVindoran release record\0"
# And what a two-key record's renewal covers before its lines and its expiry line.
EXPIRY_CONTEXT = b"AutoupdateVindoran release expiry\0"


def setUpModule():
    if not HTTP or not WWW:
        raise RuntimeError("set VD_HTTP (the nginx URL) and VD_WWW (the folder it serves)")
    global KEYS, KEY, OTHER_KEY, PUBLIC_KEY, EXPIRY_KEY, EXPIRY_KEYGEN, EXPIRY_PUBLIC_KEY
    KEYS = tempfile.mkdtemp(prefix="kit-keys-")
    KEY, OTHER_KEY = os.path.join(KEYS, "publisher.pem"), os.path.join(KEYS, "other.pem")
    for path in (KEY, OTHER_KEY):
        done = kit("keygen", path)
        assert done.returncode == 0, done.stderr
    PUBLIC_KEY = kit("public-key", KEY).stdout.strip()
    EXPIRY_KEY = os.path.join(KEYS, "expiry.pem")
    EXPIRY_KEYGEN = kit("keygen", "--expiry", EXPIRY_KEY)
    assert EXPIRY_KEYGEN.returncode == 0, EXPIRY_KEYGEN.stderr
    EXPIRY_PUBLIC_KEY = kit("public-key", EXPIRY_KEY).stdout.strip()
    if os.environ.get("VD_TLS_CA"):
        # The kit checks certificates against this machine's CAs; here the test CA is all of them.
        os.environ["SSL_CERT_FILE"] = os.environ["VD_TLS_CA"]


def tearDownModule():
    shutil.rmtree(KEYS, ignore_errors=True)


Result = collections.namedtuple("Result", "returncode stdout stderr")


def kit(*arguments):
    """The kit's command line run in this process: an interpreter per call would cost most of the test's time."""
    out, err = io.StringIO(), io.StringIO()
    with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
        try:
            code = publisher_kit.main(list(arguments))
        except SystemExit as e:
            code = e.code
    return Result(code, out.getvalue(), err.getvalue())


def run_tool(tool, *arguments):
    """A tool as its own process, as a publisher or the build runs it."""
    return subprocess.run([sys.executable, tool, *arguments], capture_output=True, text=True, timeout=120)


def openssl(*arguments):
    return subprocess.run(["openssl", *arguments], capture_output=True, timeout=60)


def updater_exe(update_host, key_text):
    """The bytes of an updater build as the kit looks into it: its update host (a NUL-ended UTF-16 string)
    and the public key text it trusts, among other bytes."""
    host = update_host.encode("utf-16-le") + b"\0\0" if update_host else b""
    return (b"MZ updater " + os.urandom(20000) + host + os.urandom(100) + key_text.encode() + b"\0"
            + "https://vindoran.vn/".encode("utf-16-le") + b"\0\0" + os.urandom(300))


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def problems_of(result):
    return [line for line in result.stdout.splitlines() if line.startswith("PROBLEM:")]


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def record_body(number, expires, channel, manifest, launcher, config, two_key=False):
    """A record's first seven lines; each file given by its bytes. A two-key record's third line is the
    release key's bound (`expires` here)."""
    lines = [b"AutoupdateVindoran release %d" % (2 if two_key else 1), b"number %d" % number,
             b"%s %d" % (b"until" if two_key else b"expires", expires), b"channel " + channel.encode()]
    lines += [b"%s %d %s" % (name, len(data), sha256(data).encode())
              for name, data in ((b"manifest", manifest), (b"launcher", launcher), (b"config", config))]
    return b"".join(line + b"\n" for line in lines)


def signed_with(key, body):
    """The whole record: `body` and the signature line openssl makes for it."""
    signature = subprocess.run(["openssl", "dgst", "-sha256", "-sign", key], input=CONTEXT + body,
                               capture_output=True, check=True, timeout=60).stdout
    return body + b"signature " + base64.b64encode(signature) + b"\n"


def resigned(path, key, expires=None):
    """Signs the record at `path` again with `key`, its expiry changed when given."""
    lines = read(path).split(b"\n")
    if expires is not None:
        lines[2] = b"expires %d" % expires
    write(path, signed_with(key, b"\n".join(lines[:7]) + b"\n"))


def openssl_verifies(record, public_key_text):
    """Whether openssl verifies the record's signature over the context and its first seven lines."""
    lines = record.split(b"\n")
    return openssl_verifies_line(lines[7], b"signature ", CONTEXT + b"\n".join(lines[:7]) + b"\n", public_key_text)


def openssl_renewal_verifies(record, public_key_text):
    """Whether openssl verifies a two-key record's renewal over its context, first seven lines and expiry line."""
    lines = record.split(b"\n")
    return openssl_verifies_line(lines[9], b"renewal ", EXPIRY_CONTEXT + b"\n".join(lines[:7] + [lines[8]]) + b"\n",
                                 public_key_text)


def openssl_verifies_line(line, key, message, public_key_text):
    with tempfile.TemporaryDirectory() as work:
        pem, signature = os.path.join(work, "public.pem"), os.path.join(work, "signature")
        write(pem, ("-----BEGIN PUBLIC KEY-----\n%s\n%s\n-----END PUBLIC KEY-----\n"
                    % (public_key_text[:64], public_key_text[64:])).encode())
        if not line.startswith(key):
            return False
        write(signature, base64.b64decode(line[len(key):]))
        done = subprocess.run(["openssl", "dgst", "-sha256", "-verify", pem, "-signature", signature],
                              input=message, capture_output=True, timeout=60)
    return done.returncode == 0


class Release:
    """One case's server: a game folder and a self-update folder under $VD_WWW/kit/<case>/."""

    GAME_FILES = {
        "Game.exe": b"MZ game stub\0" * 40,
        "readme.txt": b"Velmira client 2.4\r\n",
        "data/world.pak": bytes(range(256)) * 64,
        "sound/main theme.ogg": b"OggS" + b"\1" * 3000,  # a blank in the URL
    }

    def __init__(self, case, host=None):
        host = host or HTTP
        self.root = os.path.join(WWW, "kit", case)
        self.url = "%s/kit/%s/" % (host, case)
        shutil.rmtree(self.root, ignore_errors=True)
        self.game = os.path.join(self.root, "KeVindoran", "autoupdateKEVD")
        self.self_update = os.path.join(self.root, "KeVindoran", "UpdateSelf_KEVD")
        self.manifest = os.path.join(self.game, "downloadconfig.json")
        self.record = self.manifest + ".release"
        self.digest = os.path.join(self.self_update, "md5.txt")
        for relative, data in self.GAME_FILES.items():
            write(os.path.join(self.game, relative), data)
        os.makedirs(self.self_update)
        self.sources = tempfile.mkdtemp(prefix="kit-release-")
        self.exe, self.config = os.path.join(self.sources, "updater.exe"), os.path.join(self.sources, "config.ini")
        # A build for this server that trusts the publisher's key.
        write(self.exe, updater_exe(host, PUBLIC_KEY))
        write(self.config, b"[Client]\r\nFullScreen=0\r\n")
        # The publisher's own copy of the last record published, apart from the served one.
        self.published = os.path.join(self.sources, "published")
        os.makedirs(self.published)
        # Each case is a publisher of its own, whose copy of the key keeps its own last number beside it.
        self.key = copied_key(os.path.join(self.sources, "keys", "publisher.pem"))

    def close(self):
        shutil.rmtree(self.sources, ignore_errors=True)

    def manifest_url(self):
        return self.url + "KeVindoran/autoupdateKEVD/downloadconfig.json"

    def self_update_url(self):
        return self.url + "KeVindoran/UpdateSelf_KEVD/"

    def base_url(self):
        return self.url + "KeVindoran/autoupdateKEVD/"

    def publish(self, key=None, *options):
        """Publishes signed with `key` (KEY: this case's copy of it), or unsigned."""
        arguments = ["publish", "--game-folder", self.game, "--base-url", self.base_url(),
                     "--self-update-folder", self.self_update, "--exe", self.exe, "--config", self.config,
                     "--check-type-filesize", "sound/*"]
        key = self.key if key == KEY else key
        return self.kept(kit(*arguments, *(["--key", key] if key else []), *options))

    def refresh(self, key, *options):
        return self.kept(kit("refresh", "--game-folder", self.game, "--key", key, *options))

    def renew(self, expiry_key, *options):
        return kit("refresh", "--game-folder", self.game, "--expiry-key", expiry_key, *options)

    def kept_as_published(self):
        shutil.copy(self.record, self.published)

    def kept(self, result):
        """Keeps the publisher's copy of the record a successful run wrote."""
        if result.returncode == 0 and os.path.exists(self.record):
            self.kept_as_published()
        return result

    def check(self, signed=False):
        """The check as a signed updater (with the publisher's key) or an unsigned one sees the server."""
        arguments = ["check", "--manifest-url", self.manifest_url(), "--self-update-url", self.self_update_url(),
                     "--digests"]
        return kit(*arguments, *(["--public-key", PUBLIC_KEY, "--game-folder", self.published] if signed else []))

    def signatures(self):
        return sorted(name for folder in (self.game, self.self_update) for name in os.listdir(folder)
                      if name.endswith(".sig"))

    def number(self):
        return int(read(self.record).split(b"\n")[1].split()[1])


class KitTestCase(unittest.TestCase):
    def release(self, case):
        release = Release(case)
        self.addCleanup(release.close)
        return release

    def assertPublished(self, result):
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def assertPasses(self, result):
        self.assertEqual((result.returncode, problems_of(result)), (0, []), result.stdout + result.stderr)
        self.assertIn("no problem", result.stdout)

    def assertPublishedOrRefused(self, release, result, words):
        """Published when `words` is None; else exit 2 with those words, and nothing written."""
        if words is None:
            self.assertPublished(result)
            return
        self.assertEqual(result.returncode, 2, result.stdout)
        self.assertIn(words, result.stderr)
        self.assertEqual(os.listdir(release.self_update), [])
        self.assertFalse(os.path.exists(release.manifest) or os.path.exists(release.record))

    def assertRefusalsKeep(self, path, cases, run):
        """Each case (name, a mistake that gives the key to use, words) refused by `run` with the key, with
        those words, the file at `path` as it was."""
        for case, mistake, words in cases:
            with self.subTest(case):
                key = mistake()
                kept = os.path.exists(path) and read(path)
                result = run(key)
                self.assertEqual(result.returncode, 2, result.stdout)
                self.assertIn(words, result.stderr)
                self.assertEqual(os.path.exists(path) and read(path), kept)

    def assertOneProblem(self, result, url, *words):
        """Exit 1 and exactly one problem line, naming `url` and every word."""
        problems = problems_of(result)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertEqual(len(problems), 1, result.stdout)
        for expected in (url,) + words:
            self.assertIn(expected, problems[0])


class PublishedReleases(KitTestCase):
    def test_signed_release_writes_the_record_that_openssl_verifies_and_no_signature_files(self):
        release = self.release("signed")
        # Signatures of an older kit: they would lie beside the files rewritten.
        for path in (release.manifest, release.digest, os.path.join(release.self_update, "config.ini")):
            write(path + ".sig", b"old signature")
        self.assertPublished(release.publish(KEY))
        # Published again over itself: the record is no game file.
        self.assertPublished(release.publish(KEY))
        self.assertNotIn(".release", read(release.manifest).decode())
        self.assertEqual(release.signatures(), [])
        self.assertPasses(release.check(signed=True))

        record = read(release.record)
        published = [read(path) for path in (release.manifest, release.exe, release.config)]
        shape = re.fullmatch(rb"(.*\n)signature [A-Za-z0-9+/]+={0,2}\n", record, re.S)
        self.assertTrue(shape, record)
        expires = int(record.split(b"\n")[2][len(b"expires "):])
        self.assertAlmostEqual(expires, time.time() + 30 * DAY, delta=120)
        self.assertEqual(shape.group(1), record_body(2, expires, "downloadconfig.json", *published))
        self.assertTrue(openssl_verifies(record, PUBLIC_KEY))
        self.assertFalse(openssl_verifies(record.replace(b"number 2", b"number 3"), PUBLIC_KEY))

        printed = run_tool(KIT, "public-key", KEY)
        by_openssl = base64.b64encode(openssl("pkey", "-in", KEY, "-pubout", "-outform", "DER").stdout).decode()
        self.assertEqual(printed.stdout, by_openssl + "\n")
        self.assertEqual(len(by_openssl), 124)

    def test_unsigned_release_passes_and_drops_the_old_record(self):
        release = self.release("unsigned")
        self.assertPublished(release.publish(KEY))
        unsigned = release.publish(None, "--force-unsigned")
        self.assertPublished(unsigned)
        self.assertFalse(os.path.exists(release.record))
        self.assertIn("--number 2", unsigned.stderr)
        # Even one that is no record.
        write(release.record, b"number 7\n")
        self.assertPublished(release.publish(None, "--force-unsigned"))
        self.assertFalse(os.path.exists(release.record))
        self.assertEqual(read(release.digest),
                         hashlib.md5(read(release.exe)).hexdigest().encode())
        self.assertPasses(release.check())
        # A signed updater takes nothing of it.
        self.assertOneProblem(kit("check", "--manifest-url", release.manifest_url(), "--public-key", PUBLIC_KEY),
                              release.manifest_url() + ".release", "HTTP 404", "takes nothing")

    def test_make_manifest_lists_what_publish_lists(self):
        release = self.release("make-manifest")
        self.assertPublished(release.publish())
        output = os.path.join(release.sources, "downloadconfig.json")
        made = run_tool(MAKE_MANIFEST, "--folder", release.game, "--base-url", release.url + "KeVindoran/autoupdateKEVD/",
                        "--check-type-filesize", "sound/*", "--output", output)
        self.assertEqual(made.returncode, 0, made.stderr)
        self.assertEqual(read(output), read(release.manifest))


def append(path, data):
    with open(path, "ab") as f:
        f.write(data)


def same_size_change(path):
    data = read(path)
    write(path, bytes([data[0] ^ 1]) + data[1:])


def folder_in_place_of(path):
    os.remove(path)
    os.makedirs(path)


RECORD = "autoupdateKEVD/downloadconfig.json.release"


def served_again(release, publishing):
    """The publisher publishes again, but the server keeps the record it had."""
    served = read(release.record)
    result = publishing()
    assert result.returncode == 0, result.stderr
    write(release.record, served)


def published_expired(release):
    """The publisher's last record has expired, and it is the one served."""
    resigned(release.record, KEY, int(time.time()) - 60)
    release.kept_as_published()


# (case, signed release and check, mistake made on the server, file named, words of its line)
MISTAKES = [
    ("md5-line-end", False, lambda r: append(r.digest, b"\n"), "UpdateSelf_KEVD/md5.txt", ("line end",)),
    ("md5-upper-case", False, lambda r: write(r.digest, read(r.digest).upper()), "UpdateSelf_KEVD/md5.txt",
     ("upper-case",)),
    ("md5-blank", False, lambda r: write(r.digest, b"\r\n"), "UpdateSelf_KEVD/md5.txt", ("blank",)),
    ("md5-other-exe", False, lambda r: write(r.digest, hashlib.md5(b"older build").hexdigest().encode()),
     "UpdateSelf_KEVD/md5.txt", ("served exe", hashlib.md5(b"older build").hexdigest())),
    ("stale-size", False, lambda r: append(os.path.join(r.game, "data/world.pak"), b"patch"),
     "autoupdateKEVD/data/world.pak", ("served size 16389", "says 16384")),
    ("same-size-change", False, lambda r: same_size_change(os.path.join(r.game, "readme.txt")),
     "autoupdateKEVD/readme.txt", ("MD5", "SHA-256")),
    ("missing-file", False, lambda r: os.remove(os.path.join(r.game, "sound/main theme.ogg")),
     "autoupdateKEVD/sound/main theme.ogg", ("HTTP 404",)),
    ("missing-exe", False, lambda r: os.remove(os.path.join(r.self_update, "AutoupdateVindoran.exe")),
     "UpdateSelf_KEVD/AutoupdateVindoran.exe", ("HTTP 404",)),
    ("folder-answers-301", False, lambda r: folder_in_place_of(os.path.join(r.game, "readme.txt")),
     "autoupdateKEVD/readme.txt", ("301", "autoupdateKEVD/readme.txt/", "does not follow")),
    ("manifest-byte-order-mark", False, lambda r: write(r.manifest, b"\xef\xbb\xbf" + read(r.manifest)),
     "autoupdateKEVD/downloadconfig.json", ("byte-order mark",)),
    ("config-changed-after-publishing", True, lambda r: same_size_change(os.path.join(r.self_update, "config.ini")),
     "UpdateSelf_KEVD/config.ini", ("the record names", "refuses")),
    ("manifest-changed-after-publishing", True, lambda r: append(r.manifest, b" "),
     "autoupdateKEVD/downloadconfig.json", ("the record names", "refuses")),
    ("record-changed-after-signing", True, lambda r: write(r.record, read(r.record).replace(b"number 1", b"number 9")),
     RECORD, ("does not verify",)),
    ("record-signed-by-another-key", True, lambda r: resigned(r.record, OTHER_KEY), RECORD, ("does not verify",)),
    ("record-missing", True, lambda r: os.remove(r.record), RECORD, ("HTTP 404", "takes nothing")),
    ("record-expiring", True, lambda r: r.refresh(KEY, "--valid-days", "6"), RECORD, ("within 7 days", "refresh")),
    ("record-expired", True, published_expired, RECORD, ("expired at",)),
    ("older-record-served", True, lambda r: served_again(r, lambda: r.publish(KEY)), RECORD,
     ("number 1 is lower than the last published 2",)),
    ("refreshed-record-not-uploaded", True, lambda r: served_again(r, lambda: r.refresh(KEY)), RECORD,
     ("not the record last published",)),
]


class PublisherMistakes(KitTestCase):
    def test_each_mistake_fails_the_check_with_one_line_naming_it(self):
        for case, signed, mistake, named, words in MISTAKES:
            with self.subTest(case):
                release = self.release("mistake-" + case)
                key = KEY if signed else None
                self.assertPublished(release.publish(key))
                self.assertPasses(release.check(signed))
                mistake(release)
                self.assertOneProblem(release.check(signed), release.url + "KeVindoran/" + named, *words)


def manifest_text(*members):
    return '{"file2Update": {%s}}' % ", ".join(members)


def member(name, fields, url, check_type="md5"):
    """One entry for a file served at url + name; `fields` is written as is."""
    return '"%s": {"link": "%s", "checkType": "%s", %s, "path": "/"}' % (name, url, check_type, fields)


FIVE = hashlib.md5(b"12345").hexdigest()
FIVE_SHA256 = hashlib.sha256(b"12345").hexdigest()


def manifest_of_five(fields, check_type="md5", name="five.txt"):
    """A manifest listing one file, given its URL's folder."""
    return lambda url: manifest_text(member(name, fields, url, check_type))


# (case, manifest given the folder URL, words of the one problem line; None: passes)
MANIFESTS = [
    ("size-only-without-md5", manifest_of_five('"fileSize": 5, "md5": ""', "fileSize"), None),
    ("upper-case-digests", manifest_of_five('"fileSize": 5, "md5": "%s", "sha256": "%s"'
                                            % (FIVE.upper(), FIVE_SHA256.upper())), None),
    ("sha256-of-other-bytes", manifest_of_five('"fileSize": 5, "md5": "%s", "sha256": "%s"'
                                               % (FIVE, hashlib.sha256(b"54321").hexdigest())), ("SHA-256",)),
    ("first-of-duplicates-counts", manifest_of_five('"fileSize": 5, "fileSize": 7, "md5": "%s"' % FIVE), None),
    ("first-duplicate-wrong", manifest_of_five('"fileSize": 7, "fileSize": 5, "md5": "%s"' % FIVE), ("says 7",)),
    ("keys-are-case-sensitive", manifest_of_five('"FileSize": 5, "md5": "%s"' % FIVE), ("says 0",)),
    ("size-written-as-decimal", manifest_of_five('"fileSize": 5.0, "md5": "%s"' % FIVE), ("says 0",)),
    ("size-as-text-counts", manifest_of_five('"fileSize": "5", "md5": "%s"' % FIVE), None),
    ("device-name", manifest_of_five('"fileSize": 5, "md5": "%s"' % FIVE, name="nul.txt"), ("refuses",)),
    ("hash-in-name", manifest_of_five('"fileSize": 5, "md5": "%s"' % FIVE, name="five.txt#1"), ("refuses",)),
    ("query-in-name", manifest_of_five('"fileSize": 5, "md5": "%s"' % FIVE, name="five.txt?1"), ("refuses",)),
    ("unknown-check-type", manifest_of_five('"fileSize": 5, "md5": "%s"' % FIVE, "MD5"), ("checkType",)),
    ("bad-md5", manifest_of_five('"fileSize": 5, "md5": "%s\\n"' % FIVE), ("32 hex digits",)),
    ("no-file-section", lambda url: '{"files": {}}', ('"file2Update"',)),
    ("trailing-comma", manifest_of_five('"fileSize": 5, "md5": "%s",' % FIVE), ("not valid JSON",)),
]
# The same read by a signed updater, the manifest named by a record the publisher's key signed.
SIGNED_MANIFESTS = [
    ("signed-md5-only", manifest_of_five('"fileSize": 5, "md5": "%s"' % FIVE), ("no sha256", "refuses")),
    ("signed-size-only-without-md5", manifest_of_five('"fileSize": 5, "md5": ""', "fileSize"),
     ("md5", "never get")),
    ("signed-upper-case-digests", manifest_of_five('"fileSize": 5, "md5": "%s", "sha256": "%s"'
                                                   % (FIVE.upper(), FIVE_SHA256.upper())), None),
]


class ManifestsAsTheUpdaterReadsThem(KitTestCase):
    def test_hand_written_manifests(self):
        rows = [(case, False, m, words) for case, m, words in MANIFESTS]
        rows += [(case, True, m, words) for case, m, words in SIGNED_MANIFESTS]
        for case, signed, manifest, words in rows:
            with self.subTest(case):
                folder = os.path.join(WWW, "kit", "manifest-" + case)
                url = "%s/kit/manifest-%s/" % (HTTP, case)
                shutil.rmtree(folder, ignore_errors=True)
                write(os.path.join(folder, "five.txt"), b"12345")
                path = os.path.join(folder, "downloadconfig.json")
                write(path, manifest(url).encode())
                if signed:
                    write(path + ".release", signed_with(KEY, record_body(
                        1, int(time.time()) + 30 * DAY, "downloadconfig.json", read(path), b"MZ", b"[Client]")))
                result = kit("check", "--manifest-url", url + "downloadconfig.json", "--digests",
                             *(["--public-key", PUBLIC_KEY] if signed else []))
                if words is None:
                    self.assertPasses(result)
                else:
                    self.assertOneProblem(result, url, *words)

    def test_non_ascii_name_is_a_problem(self):
        folder = os.path.join(WWW, "kit", "manifest-non-ascii")
        url = "%s/kit/manifest-non-ascii/" % HTTP
        shutil.rmtree(folder, ignore_errors=True)
        write(os.path.join(folder, "b\u1ea3n.txt"), b"12345")
        write(os.path.join(folder, "downloadconfig.json"),
              manifest_of_five('"fileSize": 5, "md5": "%s"' % FIVE, name="b\u1ea3n.txt")(url).encode("utf-8"))
        result = kit("check", "--manifest-url", url + "downloadconfig.json")
        self.assertEqual(result.returncode, 1)
        self.assertTrue(any("ANSI code page" in p for p in problems_of(result)), result.stdout)


class ReleaseRecords(KitTestCase):
    def test_the_number_only_grows(self):
        release = self.release("numbers")
        # (options, exit code, the record's number after)
        steps = [((), 0, 1), ((), 0, 2), (("--number", "2"), 2, 2), (("--number", "1"), 2, 2),
                 (("--number", "10"), 0, 10), ((), 0, 11), (("--number", str(2 ** 63)), 2, 11)]
        for options, code, number in steps:
            with self.subTest(options=options):
                result = release.publish(KEY, *options)
                self.assertEqual(result.returncode, code, result.stderr)
                self.assertEqual(release.number(), number)
        self.assertIn("not higher than 11, the number of the game folder's record", release.publish(KEY, "--number", "11").stderr)

    def test_publish_refuses_before_writing_anything(self):
        def exe_without_key(r):
            write(r.exe, updater_exe(HTTP, ""))
        def exe_of_another_key(r):
            write(r.exe, updater_exe(HTTP, kit("public-key", OTHER_KEY).stdout.strip()))
        def key_under_the_served_root(r):
            return copied_key(os.path.join(WWW, "kit", "keys", "publisher.pem"))
        def key_beside_the_served_root(r):
            return copied_key(WWW.rstrip(os.sep) + "-keys" + os.sep + "publisher.pem")
        # (case, mistake (may give the key to use), words of the refusal; None: published)
        cases = [
            ("exe-without-the-key", exe_without_key, "does not hold this key's public text"),
            ("exe-of-another-key", exe_of_another_key, "does not hold this key's public text"),
            ("key-under-the-served-root", key_under_the_served_root, "the folder the web server serves"),
            ("key-beside-the-served-root", key_beside_the_served_root, None),
        ]
        for case, mistake, words in cases:
            with self.subTest(case):
                release = self.release("refused-" + case)
                key = mistake(release) or KEY
                if key != KEY:
                    self.addCleanup(shutil.rmtree, os.path.dirname(key), True)
                self.assertPublishedOrRefused(release, release.publish(key), words)

    def test_a_signed_release_needs_the_self_update_folder(self):
        release = self.release("signed-without-self-update")
        result = kit("publish", "--game-folder", release.game, "--base-url", release.url + "KeVindoran/autoupdateKEVD/",
                     "--key", KEY)
        self.assertEqual(result.returncode, 2)
        self.assertIn("--key needs --self-update-folder", result.stderr)
        self.assertFalse(os.path.exists(release.manifest))

    def test_refresh_changes_only_the_expiry_and_the_signature(self):
        release = self.release("refresh")
        self.assertPublished(release.publish(KEY, "--number", "4", "--valid-days", "2"))
        before = read(release.record).split(b"\n")
        refreshed = release.refresh(KEY, "--valid-days", "40")
        self.assertEqual(refreshed.returncode, 0, refreshed.stderr)
        after = read(release.record)
        lines = after.split(b"\n")
        self.assertEqual([i for i, (a, b) in enumerate(zip(before, lines)) if a != b], [2, 7])
        self.assertAlmostEqual(int(lines[2].split()[1]), time.time() + 40 * DAY, delta=120)
        self.assertTrue(openssl_verifies(after, PUBLIC_KEY))
        self.assertPasses(release.check(signed=True))

        # (case, what goes wrong, words of the refusal): the record stays as it was.
        cases = [
            ("another-key", lambda: OTHER_KEY, "does not verify"),
            ("manifest-changed", lambda: append(release.manifest, b" ") or KEY, "publish again"),
            ("no-record", lambda: os.remove(release.record) or KEY, "no record"),
        ]
        self.assertRefusalsKeep(release.record, cases, release.refresh)


class TwoKeyRecords(KitTestCase):
    """The release key signs the release, the expiry key (online) only renews its expiry."""

    def two_key_release(self, case):
        release = self.release(case)
        release.two_key_record = release.manifest + ".release2"
        # A build that trusts both keys holds both texts.
        write(release.exe, read(release.exe) + EXPIRY_PUBLIC_KEY.encode() + b"\0")
        return release

    def test_keygen_prints_the_expiry_keys_build_option(self):
        self.assertIn("-DVINDORAN_PUBLISHER_EXPIRY_KEY=" + EXPIRY_PUBLIC_KEY, EXPIRY_KEYGEN.stdout)

    def test_publish_writes_both_records_and_the_expiry_key_alone_renews_the_two_key_one(self):
        release = self.two_key_release("two-keys")
        # Published again over itself: neither record is a game file.
        for _ in range(2):
            self.assertPublished(release.publish(KEY, "--expiry-key", EXPIRY_KEY, "--valid-days", "2",
                                                 "--until-days", "60"))
        self.assertNotIn(".release", read(release.manifest).decode())
        record = read(release.two_key_record)
        lines = record.split(b"\n")
        self.assertEqual(len(lines), 11, record)
        published = [read(path) for path in (release.manifest, release.exe, release.config)]
        until = int(lines[2][len(b"until "):])
        self.assertAlmostEqual(until, time.time() + 60 * DAY, delta=120)
        self.assertEqual(b"\n".join(lines[:7]) + b"\n",
                         record_body(release.number(), until, "downloadconfig.json", *published, two_key=True))
        self.assertTrue(openssl_verifies(record, PUBLIC_KEY))
        self.assertFalse(openssl_verifies(record, EXPIRY_PUBLIC_KEY))
        self.assertRegex(lines[8], rb"^expires [0-9]+$")
        self.assertAlmostEqual(int(lines[8].split()[1]), time.time() + 2 * DAY, delta=120)
        self.assertTrue(openssl_renewal_verifies(record, EXPIRY_PUBLIC_KEY))
        # Players of a one-key build read the one-key record, valid as long as the release key's bound.
        one_key = read(release.record)
        self.assertEqual(one_key.split(b"\n")[2], b"expires %d" % until)
        self.assertTrue(openssl_verifies(one_key, PUBLIC_KEY))
        self.assertPasses(release.check(signed=True))

        renewed = release.renew(EXPIRY_KEY, "--valid-days", "40")
        self.assertEqual(renewed.returncode, 0, renewed.stderr)
        after = read(release.two_key_record).split(b"\n")
        self.assertEqual([i for i, (a, b) in enumerate(zip(lines, after)) if a != b], [8, 9])
        self.assertAlmostEqual(int(after[8].split()[1]), time.time() + 40 * DAY, delta=120)
        self.assertTrue(openssl_renewal_verifies(b"\n".join(after), EXPIRY_PUBLIC_KEY))
        self.assertEqual(read(release.record), one_key)
        # Never past the release key's bound.
        capped = release.renew(EXPIRY_KEY, "--valid-days", "100")
        self.assertEqual(capped.returncode, 0, capped.stderr)
        self.assertIn("release key's bound", capped.stderr)
        self.assertEqual(read(release.two_key_record).split(b"\n")[8], b"expires %d" % until)
        # The two-key record's number is a floor too, though the one-key record is gone.
        number = release.number()
        os.remove(release.record)
        self.assertPublished(release.publish(KEY, "--expiry-key", EXPIRY_KEY))
        self.assertEqual(release.number(), number + 1)
        lines = read(release.two_key_record).split(b"\n")
        self.assertEqual(lines[1], b"number %d" % (number + 1))

        def bound_passed():
            # The release key's content with a bound already past, renewed by the expiry key.
            passed = b"\n".join(lines[:2] + [b"until %d" % (time.time() - 1)] + lines[3:7]) + b"\n"
            signed = signed_with(KEY, passed) + b"expires %d\n" % (time.time() + DAY)
            renewal = subprocess.run(["openssl", "dgst", "-sha256", "-sign", EXPIRY_KEY],
                                     input=EXPIRY_CONTEXT + passed + signed.split(b"\n")[8] + b"\n",
                                     capture_output=True, check=True, timeout=60).stdout
            write(release.two_key_record, signed + b"renewal " + base64.b64encode(renewal) + b"\n")
            return EXPIRY_KEY
        # (case, what goes wrong, words of the refusal): the record stays as it was.
        cases = [
            ("the release key", lambda: KEY, "not renewed by this expiry key"),
            ("the bound passed", bound_passed, "publish again with the release key"),
            ("manifest changed", lambda: append(release.manifest, b" ") or EXPIRY_KEY, "publish again"),
            ("no record", lambda: os.remove(release.two_key_record) or EXPIRY_KEY, "no two-key record"),
        ]
        self.assertRefusalsKeep(release.two_key_record, cases, release.renew)

    def test_publish_refuses_a_release_that_two_key_players_could_not_take(self):
        def release_key_only(r):
            self.assertPublished(r.publish(KEY, "--expiry-key", EXPIRY_KEY))
            return ()
        # (case, what is given, words of the refusal)
        cases = [
            ("no release key", lambda r: ("--expiry-key", EXPIRY_KEY), "--expiry-key needs --key"),
            ("the release key as the expiry key", lambda r: ("--expiry-key", KEY), "is the release key"),
            ("an expiry beyond the bound", lambda r: ("--expiry-key", EXPIRY_KEY, "--valid-days", "31",
                                                      "--until-days", "30"), "beyond --until-days"),
            ("the release key alone over a two-key record", release_key_only, "publish with --expiry-key too"),
        ]
        for case, given, words in cases:
            with self.subTest(case):
                release = self.two_key_release("two-keys-refused-" + case.replace(" ", "-"))
                options = given(release)
                before = {path: read(path) for path in (release.record, release.two_key_record, release.manifest)
                          if os.path.exists(path)}
                result = kit("publish", "--game-folder", release.game, "--base-url",
                             release.url + "KeVindoran/autoupdateKEVD/", "--self-update-folder", release.self_update,
                             "--exe", release.exe, "--config", release.config,
                             *(["--key", release.key] if case != "no release key" else []), *options)
                self.assertEqual(result.returncode, 2, result.stdout)
                self.assertIn(words, result.stderr)
                self.assertEqual({path: read(path) for path in before}, before)

    def test_an_exe_without_the_expiry_key_is_published_with_a_warning_and_forced_unsigned_drops_both(self):
        release = self.release("two-keys-one-key-exe")
        published = release.publish(KEY, "--expiry-key", EXPIRY_KEY)
        self.assertPublished(published)
        self.assertIn("does not hold the expiry key's public text", published.stderr)
        self.assertTrue(os.path.exists(release.manifest + ".release2"))
        self.assertPublished(release.publish(None, "--force-unsigned"))
        self.assertFalse(os.path.exists(release.manifest + ".release2") or os.path.exists(release.record))


def publish_elsewhere(release, key, *options):
    """The release's game files published from a folder of their own to the release's server, as from a
    restored backup on a new machine: no record in the folder, no number beside `key`."""
    game = os.path.join(release.sources, "restored", "game")
    self_update = os.path.join(release.sources, "restored", "self")
    shutil.rmtree(os.path.dirname(game), ignore_errors=True)
    os.makedirs(self_update)
    for relative, data in release.GAME_FILES.items():
        write(os.path.join(game, relative), data)
    result = kit("publish", "--game-folder", game, "--base-url", release.base_url(), "--self-update-folder",
                 self_update, "--exe", release.exe, "--config", release.config,
                 *(["--key", key] if key else []), *options)
    record = os.path.join(game, "downloadconfig.json.release")
    number = int(read(record).split(b"\n")[1].split()[1]) if os.path.exists(record) else None
    return result, number, game


def forged(release, number):
    """The served record in place of the release's: its number, signed by a key no player trusts."""
    lines = read(release.record).split(b"\n")
    lines[1] = b"number %d" % number
    write(release.record, signed_with(OTHER_KEY, b"\n".join(lines[:7]) + b"\n"))


class NumberFloors(KitTestCase):
    """Players keep the highest number they took; a publish below it would be refused by every one of them."""

    def test_the_next_number_is_above_every_floor(self):
        def fresh_folder(r):
            os.remove(r.record)  # the game folder lost its record, and the server with it
            return r.publish(KEY)
        def number_at_the_kept_one(r):
            os.remove(r.record)
            return r.publish(KEY, "--number", "3")
        def new_machine(r):
            return publish_elsewhere(r, copied_key(os.path.join(r.sources, "new-machine", "publisher.pem")))
        def forged_served_record(r):
            forged(r, 50)
            return publish_elsewhere(r, copied_key(os.path.join(r.sources, "new-machine", "publisher.pem")))
        # (case, what happens after release 3, the next number; None: refused, with these words)
        cases = [
            ("fresh-game-folder", fresh_folder, 4, None),
            ("number-at-the-kept-one", number_at_the_kept_one, None, "kept beside the key"),
            ("restored-folder-on-a-new-machine", new_machine, 4, None),
            ("forged-served-record-is-no-floor", forged_served_record, 1, "does not verify with this key"),
        ]
        for case, step, number, words in cases:
            with self.subTest(case):
                release = self.release("floor-" + case)
                for _ in range(3):
                    self.assertPublished(release.publish(KEY))
                self.assertEqual(read(release.key + ".number"), b"3\n")
                result = step(release)
                if isinstance(result, Result):
                    got = release.number() if os.path.exists(release.record) else None
                else:
                    result, got, _ = result
                if number is None:
                    self.assertEqual(result.returncode, 2, result.stdout)
                    self.assertIn(words, result.stderr)
                    self.assertFalse(os.path.exists(release.record))
                    continue
                self.assertPublished(result)
                self.assertEqual(got, number)
                if words:
                    self.assertIn(words, result.stderr)

    def test_an_unsigned_release_over_a_signed_one_is_refused_unless_forced(self):
        release = self.release("unsigned-over-signed")
        self.assertPublished(release.publish(KEY))
        manifest, record = read(release.manifest), read(release.record)
        write(os.path.join(release.game, "new.txt"), b"new file")
        refused = release.publish()
        self.assertEqual(refused.returncode, 2, refused.stdout)
        self.assertIn("signed release's record", refused.stderr)
        self.assertIn("--force-unsigned", refused.stderr)
        self.assertEqual((read(release.manifest), read(release.record)), (manifest, record))
        # A folder of its own, the server's record alone tells.
        result, number, game = publish_elsewhere(release, None)
        self.assertEqual(result.returncode, 2, result.stdout)
        self.assertIn(release.base_url() + "downloadconfig.json.release", result.stderr)
        self.assertFalse(os.path.exists(os.path.join(game, "downloadconfig.json")))
        self.assertPublished(release.publish(None, "--force-unsigned"))
        self.assertFalse(os.path.exists(release.record))


class UpdateHosts(KitTestCase):
    def test_an_exe_built_for_another_update_host_is_refused(self):
        here = HTTP.lower()
        # (case, the exe's update host, the release's server, options, words of the refusal; None: published)
        cases = [
            ("another-host", "http://capnhat.example.vn", HTTP, (), "not " + here),
            ("loopback-build-for-a-public-server", HTTP, "http://capnhat.example.vn", (), "loopback"),
            ("no-host-built-in", None, HTTP, (), "cannot find the update host"),
            ("another-port", HTTP.rsplit(":", 1)[0] + ":1", HTTP, (), "not " + here),
            ("http-build-for-an-https-server", HTTP, HTTPS, (), "not " + HTTPS),
            ("host-named-apart", "http://updates.example.vn", HTTP, ("--update-host", "HTTP://Updates.example.vn:80/"),
             None),
        ]
        for case, exe_host, server, options, words in cases:
            with self.subTest(case):
                release = self.release("host-" + case) if server == HTTP else Release("host-" + case, server)
                self.addCleanup(release.close)
                write(release.exe, updater_exe(exe_host, PUBLIC_KEY))
                self.assertPublishedOrRefused(release, release.publish(KEY, *options), words)


@unittest.skipUnless(HTTPS, "no https server (VD_HTTPS)")
class HttpsReleases(KitTestCase):
    def test_a_release_served_over_https_is_published_and_checked(self):
        release = Release("https", HTTPS)
        self.addCleanup(release.close)
        self.assertPublished(release.publish(KEY))
        links = {entry["link"] for entry in json.loads(read(release.manifest))["file2Update"].values()}
        self.assertTrue(links and all(link.startswith(HTTPS + "/kit/https/") for link in links), links)
        self.assertPasses(release.check(signed=True))
        self.assertNotIn("WARNING", release.check(signed=True).stdout)
        # The same folder behind a certificate for another name.
        wrong = release.manifest_url().replace(HTTPS, HTTPS_WRONG_NAME)
        self.assertOneProblem(kit("check", "--manifest-url", wrong), wrong, "certificate refused")

    def test_plain_http_links_under_an_https_manifest_are_a_warning(self):
        release = self.release("https-manifest-http-links")
        self.assertPublished(release.publish(KEY))
        https_manifest = release.manifest_url().replace(HTTP, HTTPS)
        for signed, words in ((False, "does not protect"), (True, "keeps them whole")):
            with self.subTest(signed=signed):
                result = kit("check", "--manifest-url", https_manifest, "--digests",
                             *(["--public-key", PUBLIC_KEY] if signed else []))
                self.assertPasses(result)
                warnings = [line for line in result.stdout.splitlines() if line.startswith("WARNING:")]
                self.assertEqual(len(warnings), 1, result.stdout)
                self.assertIn("4 of 4 files linked over plain http", warnings[0])
                self.assertIn(words, warnings[0])


def pad_bits_set(record):
    """The record with its signature's unused pad bits set: the same bytes to a lax decoder."""
    lines = record.split(b"\n")
    text = lines[7][len(b"signature "):]
    alphabet = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
    last = len(text.rstrip(b"=")) - 1
    assert text.endswith(b"="), "a signature of a length that has no pad bits"
    lines[7] = b"signature " + text[:last] + alphabet[alphabet.index(text[last]) | 1:][:1] + text[last + 1:]
    return b"\n".join(lines)


class Channels(KitTestCase):
    def test_a_record_of_another_channel_is_refused_by_check_and_refresh(self):
        release = self.release("channels")
        self.assertPublished(release.publish(KEY))
        for name in ("beta.json", "Downloadconfig.json"):  # letter case counts
            with self.subTest(name):
                manifest = os.path.join(release.game, name)
                shutil.copy(release.manifest, manifest)
                shutil.copy(release.record, manifest + ".release")
                url = release.base_url() + name
                self.assertOneProblem(kit("check", "--manifest-url", url, "--public-key", PUBLIC_KEY),
                                      url + ".release", "channel downloadconfig.json, but the manifest is " + name)
                kept = read(manifest + ".release")
                refused = kit("refresh", "--game-folder", release.game, "--manifest", manifest, "--key", release.key)
                self.assertEqual(refused.returncode, 2, refused.stdout)
                self.assertIn("the record is of channel downloadconfig.json, not " + name, refused.stderr)
                self.assertEqual(read(manifest + ".release"), kept)

    def test_a_signature_with_pad_bits_set_is_no_record(self):
        release = self.release("pad-bits")
        self.assertPublished(release.publish(KEY))
        while not read(release.record).endswith(b"=\n"):  # some signatures' lengths need no padding
            self.assertEqual(release.refresh(release.key).returncode, 0)
        release.kept_as_published()
        self.assertPasses(release.check(signed=True))
        write(release.record, pad_bits_set(read(release.record)))
        self.assertOneProblem(kit("check", "--manifest-url", release.manifest_url(), "--public-key", PUBLIC_KEY),
                              RECORD, "not padded base64")
        refused = release.refresh(release.key)
        self.assertEqual(refused.returncode, 2, refused.stdout)
        self.assertIn("not padded base64", refused.stderr)


def weak_sum(block):
    a = b = 0
    for byte in block:
        a += byte
        b += a
    return (a & 0xFFFF) | ((b & 0xFFFF) << 16)


def blocks_of(index):
    """(file size, block size, [(weak sum, strong hash)]) of an index, whose header must be right."""
    magic, version, file_size, block_size = struct.unpack_from("<4sIQI", index)
    assert (magic, version) == (b"VBIX", 1) and len(index) % 20 == 0, index[:20]
    return file_size, block_size, [struct.unpack_from("<I16s", index, at) for at in range(20, len(index), 20)]


PLAIN_FIELDS = ["link", "checkType", "fileSize", "md5", "sha256", "path"]
# The block index of KNOWN_CONTENT, as the updater's own code writes it.
KNOWN_CONTENT = bytes((i * 7 + i // 65536) % 251 for i in range(300 * 1024))
KNOWN_INDEX_SHA256 = "2a756ff80f6b13cf27fa07f10fdfd933f2966172c0193e6d7ed6db307e23b0bf"


class BlockIndexes(KitTestCase):
    def assertIndexOf(self, index, data):
        blocks = [data[at:at + 65536] for at in range(0, len(data), 65536)]
        wanted = [(weak_sum(block), hashlib.sha256(block).digest()[:16]) for block in blocks]
        self.assertEqual(blocks_of(index), (len(data), 65536, wanted))

    def test_files_from_the_threshold_on_get_an_index_named_in_their_entry(self):
        release = self.release("block-index")
        files = dict(release.GAME_FILES)
        files["data/big.pak"] = os.urandom(4 * 1024 * 1024 + 1000)
        files["mid.pak"] = os.urandom(150 * 1024 + 5)
        for relative in ("data/big.pak", "mid.pak"):
            write(os.path.join(release.game, relative), files[relative])
        checked = set()
        # (options, files indexed, indexes removed)
        steps = [((), ["data/big.pak"], []),
                 (("--block-index-from", str(len(files["mid.pak"]))), ["data/big.pak", "mid.pak"], []),
                 (("--block-index-from", str(len(files["mid.pak"]) + 1)), ["data/big.pak"], ["mid.pak"]),
                 (("--block-index-from", "0"), [], ["data/big.pak"])]
        for options, indexed, removed in steps:
            with self.subTest(options=options):
                result = release.publish(None, *options)
                self.assertPublished(result)
                served = sorted(os.path.relpath(os.path.join(root, name), release.game).replace(os.sep, "/")
                                for root, _, names in os.walk(release.game) for name in names
                                if name.endswith(".vbix"))
                self.assertEqual(served, [relative + ".vbix" for relative in indexed])
                for relative in removed:
                    self.assertIn(os.path.join(release.game, relative) + ".vbix", result.stderr)
                entries = json.loads(read(release.manifest))["file2Update"]
                self.assertEqual(sorted(entries), sorted(relative.rsplit("/", 1)[-1] for relative in files))
                for relative, data in files.items():
                    entry = entries[relative.rsplit("/", 1)[-1]]
                    if relative not in indexed:
                        self.assertEqual(list(entry), PLAIN_FIELDS, relative)
                        continue
                    index = read(os.path.join(release.game, relative + ".vbix"))
                    self.assertEqual(list(entry), PLAIN_FIELDS + ["blockIndex", "blockIndexSize", "blockIndexSha256"])
                    self.assertEqual([entry["blockIndex"], entry["blockIndexSize"], entry["blockIndexSha256"]],
                                     [relative.rsplit("/", 1)[-1] + ".vbix", len(index), sha256(index)])
                    if (relative, sha256(index)) not in checked:
                        self.assertIndexOf(index, data)
                        checked.add((relative, sha256(index)))
                self.assertPasses(release.check())

        self.assertPublished(release.publish())
        big_index = os.path.join(release.game, "data/big.pak.vbix")
        same_size_change(big_index)
        self.assertOneProblem(release.check(), release.url + "KeVindoran/autoupdateKEVD/data/big.pak.vbix",
                              "SHA-256")
        os.remove(os.path.join(release.game, "data/big.pak"))
        gone = release.publish()
        self.assertPublished(gone)
        self.assertFalse(os.path.exists(big_index))
        self.assertIn(big_index, gone.stderr)

    def test_the_kit_indexes_a_known_content_as_the_updater_does(self):
        builder = block_index.Builder(len(KNOWN_CONTENT))
        for at in range(0, len(KNOWN_CONTENT), 1000):  # pieces that straddle blocks
            builder.update(KNOWN_CONTENT[at:at + 1000])
        index = builder.finish()
        self.assertEqual(sha256(index), KNOWN_INDEX_SHA256)
        self.assertIndexOf(index, KNOWN_CONTENT)
        mib = 1024 * 1024
        sizes = [(0, 64 * 1024), (512 * mib, 64 * 1024), (512 * mib + 1, 128 * 1024), (4096 * mib, 512 * 1024),
                 (32768 * mib, 4 * mib), (2 ** 40, 4 * mib)]
        self.assertEqual([(size, block_index.block_size_for(size)) for size, _ in sizes], sizes)


def entries_of(release):
    return json.loads(read(release.manifest))["file2Update"]


def listed_entries(release):
    """[(name, fields)] of the manifest, a name listed twice (in two folders) kept twice."""
    document = json.loads(read(release.manifest), object_pairs_hook=lambda pairs: pairs)
    return [(name, dict(fields)) for name, fields in dict(document)["file2Update"]]


def object_of(release, entry, name):
    """The local path of the object that an entry's link names, checked to lie in the release's objects folder."""
    prefix = release.base_url() + "objects/"
    assert entry["link"].startswith(prefix), entry["link"]
    return os.path.join(release.game, "objects", *(entry["link"][len(prefix):] + name).split("/"))


def upload_order(result):
    """The paths publish printed, in the order it says to upload them."""
    lines = result.stdout.splitlines()
    return [line.strip() for line in lines[lines.index(next(l for l in lines if "Upload in this order" in l)) + 1:]]


class ContentAddressedReleases(KitTestCase):
    OPTIONS = ("--objects", "--block-index-from", "10000")  # world.pak (16 KiB) gets an index

    def test_each_file_is_stored_once_under_its_digest_and_keeps_its_url(self):
        release = self.release("objects")
        write(os.path.join(release.game, "copy/readme.txt"), release.GAME_FILES["readme.txt"])
        first = release.publish(KEY, *self.OPTIONS)
        self.assertPublished(first)
        listed = {fields["path"] + name: fields for name, fields in listed_entries(release)}
        files = dict(release.GAME_FILES, **{"copy/readme.txt": release.GAME_FILES["readme.txt"]})
        self.assertEqual(sorted(listed), sorted("/" + relative for relative in files))  # install paths stay
        for relative, data in files.items():
            name, entry = relative.rsplit("/", 1)[-1], listed["/" + relative]
            self.assertEqual(entry["link"], release.base_url() + "objects/%s/%s/" % (sha256(data)[:2], sha256(data)))
            self.assertEqual(read(object_of(release, entry, name)), data)
        entries = entries_of(release)
        world = entries["world.pak"]
        self.assertEqual(sha256(read(object_of(release, world, "world.pak.vbix"))), world["blockIndexSha256"])
        self.assertFalse(os.path.exists(os.path.join(release.game, "data/world.pak.vbix")))
        # The same bytes under the same name in two folders: one object.
        readme_objects = [p for p in glob_objects(release) if p.endswith("/readme.txt")]
        self.assertEqual(len(readme_objects), 1)
        # Objects first, then the self-update files, the manifest, the record last.
        order = upload_order(first)
        self.assertEqual(order[-2:], [release.manifest, release.record])
        self.assertTrue(all("/objects/" in path for path in order[:6]), order)
        self.assertPasses(release.check(signed=True))

        old_readme = object_of(release, entries["readme.txt"], "readme.txt")
        kept = {name: (entry["link"], os.stat(object_of(release, entry, name)).st_ino)
                for name, entry in entries.items() if name != "readme.txt"}
        write(os.path.join(release.game, "readme.txt"), b"Velmira client 2.5\r\n")
        second = release.publish(KEY, *self.OPTIONS)
        self.assertPublished(second)
        entries = entries_of(release)
        # Unchanged files keep their URL and their object, never written again.
        self.assertEqual({name: (entry["link"], os.stat(object_of(release, entry, name)).st_ino)
                          for name, entry in entries.items() if name != "readme.txt"}, kept)
        self.assertNotEqual(object_of(release, entries["readme.txt"], "readme.txt"), old_readme)
        # A player who read the first manifest still finds every file it names.
        self.assertEqual(read(old_readme), release.GAME_FILES["readme.txt"])
        self.assertEqual(upload_order(second)[0], object_of(release, entries["readme.txt"], "readme.txt"))
        self.assertPasses(release.check(signed=True))

    def test_prune_keeps_the_objects_of_the_last_releases(self):
        release = self.release("objects-prune")
        readmes = []
        for version in range(1, 5):
            readme = b"Velmira client 2.%d\r\n" % version
            write(os.path.join(release.game, "readme.txt"), readme)
            self.assertPublished(release.publish(None, *self.OPTIONS))
            readmes.append(object_of(release, entries_of(release)["readme.txt"], "readme.txt"))
        leftover = os.path.join(release.game, "objects", "ab", "ab" + "0" * 62, "x.pak.tmp")
        write(leftover, b"an interrupted copy")
        unrelated = os.path.join(release.game, "objects", "README")
        write(unrelated, b"the publisher's note")
        others = [p for p in glob_objects(release) if not p.endswith(("/readme.txt", "x.pak.tmp"))]

        result = kit("prune", "--game-folder", release.game, "--keep", "2")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual([os.path.exists(path) for path in readmes], [False, False, True, True])
        self.assertFalse(os.path.exists(leftover) or os.path.exists(os.path.dirname(leftover)))
        self.assertTrue(all(os.path.exists(path) for path in others + [unrelated]))
        self.assertEqual(len(os.listdir(os.path.join(release.game, "objects", "releases"))), 2)
        self.assertPasses(release.check())
        # The default keeps three; the served release is always kept.
        self.assertEqual(kit("prune", "--game-folder", release.game).returncode, 0)
        self.assertEqual([os.path.exists(path) for path in readmes], [False, False, True, True])
        for options, words in ((("--keep", "0"), "--keep must be 1 or more"),
                               (("--objects-folder", release.self_update), "publish with --objects first")):
            with self.subTest(options=options):
                refused = kit("prune", "--game-folder", release.game, *options)
                self.assertEqual(refused.returncode, 2)
                self.assertIn(words, refused.stderr)
        self.assertTrue(os.path.exists(readmes[-1]))

    @unittest.skipUnless(HTTPS, "no https server (VD_HTTPS)")
    def test_objects_over_plain_http_under_an_https_manifest(self):
        release = Release("objects-apart", HTTPS)
        self.addCleanup(release.close)
        folder = os.path.join(release.root, "cdn")
        url = "%s/kit/objects-apart/cdn/" % HTTP
        result = release.publish(KEY, "--objects", "--objects-folder", folder, "--objects-url", url)
        self.assertPublished(result)
        self.assertIn("objects over plain http", result.stderr)
        self.assertFalse(os.path.exists(os.path.join(release.game, "objects")))
        self.assertTrue(all(entry["link"].startswith(url) for entry in entries_of(release).values()))
        checked = release.check(signed=True)
        self.assertPasses(checked)
        self.assertIn("WARNING:", checked.stdout)
        for options, words in ((("--objects-url", url), "go together"),
                               (("--objects-folder", folder), "go together")):
            with self.subTest(options=options):
                refused = release.publish(KEY, "--objects", *options)
                self.assertEqual(refused.returncode, 2)
                self.assertIn(words, refused.stderr)

    def test_a_file_that_changes_while_it_is_stored_is_refused(self):
        with tempfile.TemporaryDirectory() as work:
            source, target = os.path.join(work, "a.pak"), os.path.join(work, "object")
            write(source, b"the bytes read while the manifest was made, then changed")
            with self.assertRaises(publisher_objects.Refusal):
                publisher_objects.copy_checked(source, target, sha256(b"the bytes first read"))
            self.assertEqual(os.listdir(work), ["a.pak"])


def glob_objects(release):
    folder = os.path.join(release.game, "objects")
    return sorted(os.path.join(root, name) for root, _, names in os.walk(folder) for name in names
                  if "releases" not in root)


def copied_key(path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    shutil.copy(KEY, path)
    return path


class KeyPlaces(KitTestCase):
    def setUp(self):
        self.place = tempfile.mkdtemp(prefix="kit-place-")
        self.addCleanup(shutil.rmtree, self.place, True)

    def git(self, *arguments):
        subprocess.run(["git", "-C", self.place, *arguments], check=True, capture_output=True, timeout=60)

    def assertRefused(self, result, path, why):
        self.assertEqual(result.returncode, 2, result.stdout + result.stderr)
        self.assertEqual(len(result.stderr.strip().splitlines()), 1, result.stderr)
        self.assertIn(why, result.stderr)
        self.assertIn(path, result.stderr)
        self.assertEqual(result.stdout, "")

    def test_keygen_refuses_places_where_the_key_could_leak_or_be_lost(self):
        existing = os.path.join(self.place, "existing.pem")
        write(existing, b"an older key")
        write(os.path.join(self.place, "served", "downloadconfig.json"), b"{}")
        write(os.path.join(self.place, "self", "md5.txt"), b"0" * 32)
        os.makedirs(os.path.join(self.place, "self", "below"))
        cases = [
            ("existing.pem", "never overwritten"),
            ("served/publisher.pem", "looks published"),
            ("self/below/publisher.pem", "looks published"),
            ("self/not/yet/made/publisher.pem", "looks published"),
        ]
        for relative, why in cases:
            with self.subTest(relative):
                path = os.path.join(self.place, relative)
                before = os.path.exists(path) and read(path)
                self.assertRefused(kit("keygen", path), path, why)
                self.assertEqual(os.path.exists(path) and read(path), before)

    @unittest.skipUnless(shutil.which("git"), "git is not installed")
    def test_keygen_in_a_git_work_tree_only_where_git_ignores_it(self):
        self.git("init", "-q")
        write(os.path.join(self.place, ".gitignore"), b"keys/\n")
        tracked = os.path.join(self.place, "publisher.pem")
        self.assertRefused(kit("keygen", tracked), tracked, "git work tree")
        self.assertFalse(os.path.exists(tracked))

        ignored = os.path.join(self.place, "keys", "publisher.pem")  # its folder made on the way
        made = run_tool(KIT, "keygen", ignored)
        self.assertEqual(made.returncode, 0, made.stderr)
        self.assertEqual(stat.S_IMODE(os.stat(ignored).st_mode), 0o600)
        self.assertEqual(made.stdout.splitlines()[0], kit("public-key", ignored).stdout.strip())
        self.assertIn("-DVINDORAN_PUBLISHER_KEY=" + made.stdout.splitlines()[0], made.stdout)

    def test_publish_refuses_a_key_inside_a_folder_it_writes(self):
        for folder in ("game", "self_update"):
            with self.subTest(folder):
                release = self.release("key-inside-" + folder)
                inside = os.path.join(getattr(release, folder), "publisher.pem")
                shutil.copy(KEY, inside)
                self.assertRefused(release.publish(inside), inside, "inside")
                written = os.listdir(release.game) + os.listdir(release.self_update)
                self.assertNotIn("downloadconfig.json", written)
                self.assertNotIn("md5.txt", written)


if __name__ == "__main__":
    unittest.main()
