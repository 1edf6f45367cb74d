"""refresh: the current record signed again with a later expiry, nothing else changed."""

import os
import sys
import tempfile

from . import manifest_writing, release_record
from .errors import Refusal
from .folders import is_below
from .keys import public_pem_of
from .records import (add_valid_days, expiry, file_line, now, read_record, record_path_of, record_verifies,
                      renewal_verifies, renewed_record, signed_record, two_key_record_path_of, when)
from .served_files import CONFIG_NAME, EXE_NAME, read_release_file


def refuse_changed_release(args, record, manifest_path):
    """Refusal for a record that no longer names the served files: refreshing it would only keep every
    player refusing it until it expires."""
    if record.channel != os.path.basename(manifest_path):
        raise Refusal("the record is of channel %s, not %s" % (record.channel, os.path.basename(manifest_path)))
    named = [("manifest", manifest_path)]
    if args.self_update_folder:
        named += [("launcher", os.path.join(args.self_update_folder, EXE_NAME)),
                  ("config", os.path.join(args.self_update_folder, CONFIG_NAME))]
    for name, path in named:
        if file_line(read_release_file(path, name)) != record.files[name]:
            raise Refusal("%s is not the %s the record names; publish again" % (path, name))


def verified_record(path, parse, key, verified, missing, foreign):
    """The record at `path` as `parse` reads it, which `verified` finds signed by `key`; Refusal with
    `missing` when there is none, `foreign` when it is not that key's."""
    record = read_record(path, parse)
    if record is None:
        raise Refusal(missing)
    with tempfile.TemporaryDirectory() as work:
        if not verified(record, public_pem_of(key, work)):
            raise Refusal(foreign)
    return record


def renew(args, manifest_path):
    """The two-key record's expiry signed again by the expiry key, within the release key's bound."""
    record_path = two_key_record_path_of(manifest_path)
    # The key checks its own last signature: it cannot vouch for the release key's.
    record = verified_record(record_path, release_record.parse_two_key, args.expiry_key, renewal_verifies,
                             "no two-key record %s to refresh: publish with --expiry-key first" % record_path,
                             "the record %s was not renewed by this expiry key (another key renewed it, or it "
                             "changed since); publish again" % record_path)
    refuse_changed_release(args, record, manifest_path)
    if now() >= record.until:
        raise Refusal("the release key signed record %d only until %s; publish again with the release key"
                      % (record.number, when(record.until)))
    expires = min(expiry(args.valid_days), record.until)
    if expires == record.until:
        print("refresh: warning: record %d cannot be renewed past %s, the release key's bound; publish again "
              "with the release key before then" % (record.number, when(record.until)), file=sys.stderr)
    return record_path, renewed_record(args.expiry_key, record, expires)


def resign(args, manifest_path):
    """The one-key record signed again by the release key with a later expiry."""
    record_path = record_path_of(manifest_path)
    record = verified_record(record_path, release_record.parse, args.key, record_verifies,
                             "no record %s to refresh: publish with --key first" % record_path,
                             "the record %s does not verify with this key (another key signed it, or it changed "
                             "since); publish again" % record_path)
    refuse_changed_release(args, record, manifest_path)
    record.expires = expiry(args.valid_days)
    return record_path, signed_record(args.key, record)


def refresh(args):
    manifest_path = args.manifest or os.path.join(args.game_folder, manifest_writing.DEFAULT_NAME)
    key = args.key or args.expiry_key
    if is_below(key, args.game_folder):
        raise Refusal("the private key %s is inside the served folder %s; keep the key elsewhere"
                      % (key, args.game_folder))
    record_path, record = renew(args, manifest_path) if args.expiry_key else resign(args, manifest_path)
    manifest_writing.write_atomically(record_path, record.render())
    print("refresh: record %d of %s valid until %s; upload %s" % (record.number, record.channel,
                                                                  when(record.expires), record_path))
    return 0


def add_parser(commands):
    p = commands.add_parser("refresh", help="sign the current record again with a new expiry (for cron)",
                            description="Re-signs the game folder's record with a new expiry; number, channel, "
                                        "sizes and digests stay. Refuses a record that does not verify with the "
                                        "key or no longer names the files beside it. Exit 0 when refreshed, 2 "
                                        "when refused; upload the record after.")
    p.add_argument("--game-folder", required=True, metavar="DIR", help="the served game-update folder")
    p.add_argument("--manifest", metavar="FILE",
                   help="the manifest publish wrote (default: %s in the game folder)" % manifest_writing.DEFAULT_NAME)
    p.add_argument("--self-update-folder", metavar="DIR", help="also check its exe and config.ini against the record")
    keys = p.add_mutually_exclusive_group(required=True)
    keys.add_argument("--key", metavar="PRIVATE_KEY_PATH", help="the release key: renews the one-key record")
    keys.add_argument("--expiry-key", metavar="PRIVATE_KEY_PATH",
                      help="the expiry key: renews the two-key record, up to the release key's bound")
    add_valid_days(p)
    p.set_defaults(run=refresh)
