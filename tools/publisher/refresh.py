"""refresh: the current record signed again with a later expiry, nothing else changed."""

import os
import tempfile

from . import manifest_writing
from .errors import Refusal
from .folders import is_below
from .keys import openssl
from .records import (add_valid_days, expiry, file_line, read_record, record_path_of, record_verifies,
                      signed_record, when)
from .served_files import CONFIG_NAME, EXE_NAME, read_release_file


def public_pem_of(private_key, work):
    path = os.path.join(work, "public.pem")
    with open(path, "wb") as f:
        f.write(openssl("pkey", "-in", private_key, "-pubout"))
    return path


def refresh(args):
    manifest_path = args.manifest or os.path.join(args.game_folder, manifest_writing.DEFAULT_NAME)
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
    manifest_writing.write_atomically(record_path, signed_record(args.key, record).render())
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
    p.add_argument("--key", required=True, metavar="PRIVATE_KEY_PATH")
    add_valid_days(p)
    p.set_defaults(run=refresh)
