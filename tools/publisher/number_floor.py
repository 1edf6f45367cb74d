"""The floor under a new release's number: the highest number that players may already hold, from the game
folder's record, the number kept beside the key, and the record the server serves now."""

import http.client
import os
import re

from . import release_record
from .errors import Refusal
from .manifest_writing import write_atomically
from .release_record import RecordError
from .updater_http import Client

# Kept beside the private key: a fresh or restored game folder cannot bring the number down.
KEPT_SUFFIX = ".number"


def kept_number_path(key):
    return os.path.abspath(key) + KEPT_SUFFIX


def kept_number(key):
    """The last number this key signed as the kit kept it, 0 when none was kept."""
    path = kept_number_path(key)
    try:
        with open(path, "rb") as f:
            text = f.read()
    except FileNotFoundError:
        return 0
    if not re.fullmatch(rb"[1-9][0-9]{0,18}\n", text) or int(text) >= release_record.LIMIT:
        raise Refusal("%s is not a release number on a line of its own; put back the last number this key "
                      "signed" % path)
    return int(text)


def keep_number(key, number):
    write_atomically(kept_number_path(key), b"%d\n" % number)


def served_record(url):
    """(Record, None) of the record served at `url`; (None, None) when the server has none; (None, why) when
    it cannot be told."""
    try:
        reply = Client().request("GET", url)
    except (OSError, http.client.HTTPException) as e:  # a refused certificate too
        return None, "cannot fetch it: %s" % (str(e) or type(e).__name__)
    except ValueError as e:
        return None, "bad URL: %s" % e
    if reply.status in (404, 410):
        return None, None
    if reply.status != 200:
        return None, "HTTP %d" % reply.status
    try:
        return release_record.parse(reply.body), None
    except RecordError as e:
        return None, "not a release record (%s)" % e
