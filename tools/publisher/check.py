"""check: the live server read as a player's updater reads it, one PROBLEM line per fault."""

import http.client
import os
import re
import ssl
import subprocess
import tempfile

from . import manifest_writing, release_record
from .errors import UsageError
from .keys import TOOL_SECONDS, checked_key_text, public_key_pem
from .manifest_reading import entry_problem, read_manifest
from .records import DAY, now, read_record, record_verifies, when
from .release_record import RecordError
from .served_files import CONFIG_NAME, DIGEST_NAME, EXE_NAME, SELF_UPDATE_PATH
from .updater_http import Client

# A record this close to its expiry is a problem: a missed refresh stops every signed player.
EXPIRING_DAYS = 7

class Report:
    def __init__(self):
        self.problems = 0
        self.files = 0

    def problem(self, what, url, why):
        self.problems += 1
        print("PROBLEM: %s %s: %s" % (what, url, why), flush=True)

    @staticmethod
    def warning(what, url, why):
        """Something players get through, but the publisher should know."""
        print("WARNING: %s %s: %s" % (what, url, why), flush=True)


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
    except ssl.SSLCertVerificationError as e:  # a ValueError too
        return None, "certificate refused (%s): the updater refuses it too" % (e.verify_message or e)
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
    warn_of_plain_links(report, name, url, entries, public_pem is not None)
    for entry in entries:
        # The updater never downloads an entry of the manifest's own name.
        if entry["name"] != manifest_writing.DEFAULT_NAME:
            check_entry(client, report, entry, digests, public_pem is not None)
    return manifest


def warn_of_plain_links(report, name, url, entries, signed):
    """One line for the files an https manifest links over plain http: no problem for the updater, and what a
    café's cache can serve, but without a record nothing stops a changed file on the way."""
    if not url.lower().startswith("https://"):
        return
    plain = [entry for entry in entries if entry["link"].lower().startswith("http://")]
    if plain:
        first = plain[0]["link"] + plain[0]["name"]
        report.warning(name, url, "%d of %d files linked over plain http (first %s): %s" % (
            len(plain), len(entries), first, "their SHA-256 in the signed manifest keeps them whole" if signed
            else "an https manifest does not protect them; anyone on the way can change them"))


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


def add_parser(commands):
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
