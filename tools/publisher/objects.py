"""The content-addressed layout: every game file and block index stored once, at a path made of its SHA-256
and its name, that never holds other bytes; each release's list of the objects it names, for prune."""

import hashlib
import os
import re
import time

from . import block_index
from .errors import Refusal
from .manifest_writing import write_atomically

FOLDER = "objects"  # in the game folder, served at the base URL + "objects/", unless named apart
RELEASES = "releases"  # in the objects folder: one list per release published, oldest first by name
OBJECT = re.compile(r"([0-9a-f]{2})/([0-9a-f]{64})/([^/]+)")


def object_path(sha256, name):
    """The object's path below the objects folder, with "/"."""
    return "%s/%s/%s" % (sha256[:2], sha256, name)


class Stored:
    """One object a release names: `relative` below the objects folder, from a source file or index bytes."""

    def __init__(self, relative, source=None, data=None, sha256=None):
        self.relative, self.source, self.data, self.sha256 = relative, source, data, sha256


def relink(game_folder, entries, indexes, objects_url):
    """Points every entry's link at its object; [Stored] of the files and indexes the entries now name."""
    index_of = dict(indexes)
    stored = []
    for name, fields in entries:
        relative = (fields["path"].strip("/") + "/" + name).lstrip("/")
        source = os.path.join(game_folder, *relative.split("/"))
        folder = object_path(fields["sha256"], "")
        fields["link"] = objects_url + folder
        stored.append(Stored(folder + name, source=source, sha256=fields["sha256"]))
        if "blockIndex" in fields:
            stored.append(Stored(folder + fields["blockIndex"], data=index_of[source + block_index.SUFFIX]))
    return stored


def copy_checked(source, path, sha256):
    """Copies `source` to `path` in one step, refusing bytes that are not the SHA-256 the manifest lists:
    an object never holds other bytes than its name says."""
    temporary = path + ".tmp"
    digest = hashlib.sha256()
    with open(source, "rb") as f, open(temporary, "wb") as out:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
            out.write(block)
    if digest.hexdigest() != sha256:
        os.remove(temporary)
        raise Refusal("%s changed while it was published; publish again once nothing writes to it" % source)
    os.replace(temporary, path)


def store(objects_folder, stored):
    """Writes the objects not there yet; the paths written. One already there is kept as it is: its bytes
    are what its path says, and players in the middle of a run may be reading it."""
    written = []
    for item in stored:
        path = os.path.join(objects_folder, *item.relative.split("/"))
        if os.path.isfile(path):
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if item.data is not None:
            write_atomically(path, item.data)
        else:
            copy_checked(item.source, path, item.sha256)
        written.append(path)
    return written


def remember(objects_folder, stored):
    """Writes the list of the objects this release names, which prune keeps; its path."""
    folder = os.path.join(objects_folder, RELEASES)
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "%020d.txt" % time.time_ns())
    write_atomically(path, "".join(item.relative + "\n" for item in stored).encode("ascii"))
    return path


def release_lists(objects_folder):
    folder = os.path.join(objects_folder, RELEASES)
    try:
        names = sorted(n for n in os.listdir(folder) if re.fullmatch(r"[0-9]{20}\.txt", n))
    except FileNotFoundError:
        return []
    return [os.path.join(folder, n) for n in names]


def named_by(path):
    with open(path, encoding="ascii") as f:
        return {line.rstrip("\n") for line in f if line.strip()}


def stored_objects(objects_folder):
    """The objects below the folder, as paths with "/"; files that are no object are left out."""
    found = []
    for root, _, files in os.walk(objects_folder):
        for name in files:
            relative = os.path.relpath(os.path.join(root, name), objects_folder).replace(os.sep, "/")
            if OBJECT.fullmatch(relative):
                found.append(relative)
    return sorted(found)
