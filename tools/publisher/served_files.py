"""The names of the served self-update files, and reading and writing served files whole."""

import os

from . import manifest_writing
from .errors import Refusal

SELF_UPDATE_PATH = "KeVindoran/UpdateSelf_KEVD/"
EXE_NAME = "AutoupdateVindoran.exe"
CONFIG_NAME = "config.ini"
DIGEST_NAME = "md5.txt"
# Files that mark a folder as served to players.
PUBLISHED_MARKERS = (manifest_writing.DEFAULT_NAME, DIGEST_NAME)


def put_served_file(path, data):
    """Puts one served file in place in one step; a signature left from older kits goes first."""
    if os.path.lexists(path + ".sig"):
        os.remove(path + ".sig")
    manifest_writing.write_atomically(path, data)
    return path


def read_release_file(path, what):
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        raise Refusal("cannot read the %s: %s" % (what, e))
    if not data:
        raise Refusal("the %s %s is empty; the updater refuses an empty download" % (what, path))
    return data
