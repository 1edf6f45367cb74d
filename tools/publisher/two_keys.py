"""publish --expiry-key: the two-key record beside the one-key record, for updaters built with an
expiry key (tools/README.md, "The expiry key")."""

import sys

from .errors import Refusal, UsageError
from .keys import public_key_text
from .records import DAY, MAX_VALID_DAYS, now, read_record, renewed_record, signed_record
from .release_record import TwoKeyRecord, parse_two_key

# How long the release key lets the expiry key keep a release current; the
# one-key record is signed as long, so that players of a one-key build need
# no release key for that time.
DEFAULT_UNTIL_DAYS = 90


def check_arguments(args):
    """UsageError or Refusal for an expiry key that the release cannot be signed with."""
    if not args.expiry_key:
        return
    if not args.key:
        raise UsageError("--expiry-key needs --key: the release key signs the release, the expiry key only its "
                         "expiry")
    if not 1 <= args.until_days <= MAX_VALID_DAYS:
        raise UsageError("--until-days must be 1 to %d" % MAX_VALID_DAYS)
    if args.valid_days > args.until_days:
        raise UsageError("--valid-days %d is beyond --until-days %d, the release key's bound"
                         % (args.valid_days, args.until_days))
    if public_key_text(args.expiry_key) == public_key_text(args.key):
        raise UsageError("the expiry key is the release key; make one of its own with keygen --expiry")


def refuse_one_key_over_two(args, two_key_record_path, exists):
    """Refusal for a release signed with the release key alone where players read the two-key record:
    the old one would name other files, and every such player would refuse it."""
    if args.key and not args.expiry_key and exists(two_key_record_path):
        raise Refusal("%s is a two-key record that players of an updater built with the expiry key read; "
                      "publish with --expiry-key too" % two_key_record_path)


def highest_record(current, two_key_record_path):
    """The record of the higher number of `current` and the two-key record at the path: players of either
    build may hold it."""
    two = read_record(two_key_record_path, parse_two_key)
    return two if two and (current is None or two.number > current.number) else current


def warn_of_exe_without_expiry_key(args, exe):
    if args.expiry_key and public_key_text(args.expiry_key).encode("ascii") not in exe:
        print("publish: warning: the exe does not hold the expiry key's public text: its players read the "
              "one-key record, which refresh --expiry-key does not renew", file=sys.stderr)


def records(args, record):
    """The one-key record signed (valid up to the release key's bound beside a two-key one) and the
    two-key record, or None without --expiry-key."""
    if not args.expiry_key:
        return signed_record(args.key, record), None
    until = now() + args.until_days * DAY
    two = TwoKeyRecord(record.number, until, record.channel, record.files)
    two = renewed_record(args.expiry_key, signed_record(args.key, two), record.expires)
    record.expires = until
    return signed_record(args.key, record), two


def add_options(parser):
    parser.add_argument("--expiry-key", metavar="PRIVATE_KEY_PATH",
                        help="also write the two-key record MANIFEST.release2, its expiry signed by this key "
                             "(made with keygen --expiry) for refresh --expiry-key to renew")
    parser.add_argument("--until-days", type=int, default=DEFAULT_UNTIL_DAYS, metavar="D",
                        help="with --expiry-key: the expiry key may keep the release current for D days from "
                             "now (default %d), and the one-key record is valid as long" % DEFAULT_UNTIL_DAYS)
