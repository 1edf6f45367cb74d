"""Release record files: signed, read from a folder, and their expiry."""

import hashlib
import os
import tempfile
import time

from . import release_record
from .errors import Refusal, UsageError
from .keys import openssl, verifies
from .release_record import RecordError

DAY = 86400
# An expiry years away would undo what the expiry is for.
MAX_VALID_DAYS = 3650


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


def add_valid_days(parser):
    parser.add_argument("--valid-days", type=int, default=30, metavar="D",
                        help="the record expires D days from now (default 30); refresh it well before")
