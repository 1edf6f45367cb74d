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


def two_key_record_path_of(manifest_path):
    return manifest_path + release_record.TWO_KEY_SUFFIX


def signature_of(private_key, message):
    """The key's DER signature of `message`."""
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "message")
        with open(path, "wb") as f:
            f.write(message)
        return openssl("dgst", "-sha256", "-sign", private_key, path)


def signed_record(private_key, record):
    """The record with its signature made by the key."""
    record.signature = signature_of(private_key, record.signed_message())
    return record


def renewed_record(expiry_key, record, expires):
    """The two-key record with `expires` signed by the expiry key."""
    record.expires = expires
    record.renewal = signature_of(expiry_key, record.renewal_message())
    return record


def record_verifies(record, public_pem_path):
    return verifies(public_pem_path, record.signed_message(), record.signature)


def renewal_verifies(record, public_pem_path):
    return verifies(public_pem_path, record.renewal_message(), record.renewal)


def read_record(path, parse=release_record.parse):
    """The record in the file at `path` (a two-key one with release_record.parse_two_key), None when
    there is no file, Refusal when it is no record."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except FileNotFoundError:
        return None
    try:
        return parse(data)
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
