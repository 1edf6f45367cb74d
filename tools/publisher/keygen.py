"""keygen and public-key: the publisher's signing key, made once, and its public text."""

import os
import subprocess
import sys

from .errors import Refusal
from .folders import nearest_folder, published_folder_holding
from .keys import TOOL_SECONDS, openssl, public_key_text
from .served_files import PUBLISHED_MARKERS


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
    if args.expiry:
        print("build with it beside the release key: cmake --preset release -DVINDORAN_PUBLISHER_KEY=... "
              "-DVINDORAN_PUBLISHER_EXPIRY_KEY=%s" % text)
        print("keygen: expiry key in %s; it renews expiries only (refresh --expiry-key), so it may live where "
              "the daily refresh runs, never on the server or in git" % path, file=sys.stderr)
    else:
        print("build with it: cmake --preset release -DVINDORAN_PUBLISHER_KEY=%s" % text)
        print("keygen: private key in %s; keep a copy offline, never on the server or in git" % path,
              file=sys.stderr)
    return 0


def public_key(args):
    print(public_key_text(args.private_key))
    return 0


def add_parsers(commands):
    p = commands.add_parser("keygen", help="make the publisher's P-256 key pair (once)",
                            description="Writes a new private key (mode 0600, never over a file, never in a "
                                        "published folder or an unignored git path) and prints the public key "
                                        "text to build the updater with.")
    p.add_argument("private_key", metavar="PRIVATE_KEY_PATH")
    p.add_argument("--expiry", action="store_true",
                   help="make the online expiry key, which may only renew what the release key signed")
    p.set_defaults(run=keygen)

    p = commands.add_parser("public-key", help="print the public key text of a private key",
                            description="Prints the one-line public key text (for VINDORAN_PUBLISHER_KEY).")
    p.add_argument("private_key", metavar="PRIVATE_KEY_PATH")
    p.set_defaults(run=public_key)
