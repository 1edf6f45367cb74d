"""The publisher's kit: a signing key, a release in the server's folders, and a
check of the live server as the updater sees it.

  publisher_kit.py keygen [--expiry] ~/vindoran-keys/publisher.pem    (once; public-key KEY prints its text again)
  publisher_kit.py publish --game-folder DIR --base-url URL
                   [--self-update-folder DIR [--exe EXE] [--config INI]]
                   [--key KEY [--number N] [--valid-days D] [--expiry-key KEY [--until-days D]]] [--objects]
  publisher_kit.py refresh --game-folder DIR (--key KEY | --expiry-key KEY) [--valid-days D]    (daily, from cron)
  publisher_kit.py check --manifest-url URL [--self-update-url URL] [--public-key TEXT [--game-folder DIR]]
                   [--digests]
  publisher_kit.py prune --game-folder DIR [--keep N]    (publish --objects: old objects removed)

Python 3 standard library and the openssl command; see tools/README.md.
"""

import argparse
import sys

from . import check, keygen, prune, publish, refresh
from .errors import Refusal, UsageError
from .release_record import RecordError


def parser_of_commands():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True, metavar="COMMAND")
    keygen.add_parsers(commands)
    publish.add_parser(commands)
    refresh.add_parser(commands)
    check.add_parser(commands)
    prune.add_parser(commands)
    return parser


def main(argv=None):
    parser = parser_of_commands()
    args = parser.parse_args(argv)
    try:
        return args.run(args)
    except (UsageError, Refusal, RecordError, OSError) as e:
        print("%s: %s" % (args.command, e), file=sys.stderr)
        return 2
