"""prune: the objects that none of the last releases names, removed from the content-addressed layout."""

import os

from . import objects
from .errors import Refusal, UsageError

DEFAULT_KEEP = 3


def remove_empty_folders(objects_folder, relative):
    """Removes the object's folders that it leaves empty, up to the objects folder."""
    folder = os.path.dirname(os.path.join(objects_folder, *relative.split("/")))
    while os.path.realpath(folder) != os.path.realpath(objects_folder):
        try:
            os.rmdir(folder)
        except OSError:  # not empty
            return
        folder = os.path.dirname(folder)


def prune(args):
    if args.keep < 1:
        raise UsageError("--keep must be 1 or more: the release served now is always kept")
    folder = args.objects_folder or os.path.join(args.game_folder, objects.FOLDER)
    lists = objects.release_lists(folder)
    if not lists:
        raise Refusal("%s holds no list of published releases (%s/): publish with --objects first"
                      % (folder, objects.RELEASES))
    kept_lists, old_lists = lists[-args.keep:], lists[:-args.keep]
    kept = set()
    for path in kept_lists:
        kept |= objects.named_by(path)
    removed = freed = 0
    for relative in objects.stored_objects(folder):
        if relative in kept:
            continue
        path = os.path.join(folder, *relative.split("/"))
        freed += os.path.getsize(path)
        os.remove(path)
        remove_empty_folders(folder, relative)
        removed += 1
    # Their lists go last: a prune that stops half-way leaves them to the next one.
    for path in old_lists:
        os.remove(path)
    print("prune: kept the %d objects of the last %d releases, removed %d objects (%d bytes)"
          % (len(kept), len(kept_lists), removed, freed))
    return 0


def add_parser(commands):
    p = commands.add_parser("prune", help="remove the objects the last releases do not name (--objects layout)",
                            description="Removes every object of the content-addressed layout that none of "
                                        "the last N releases published names, and the lists of older "
                                        "releases. Players in the middle of a run of one of those N keep "
                                        "finding every file; run it well after a release, not during one.")
    p.add_argument("--game-folder", required=True, metavar="DIR", help="the served game-update folder")
    p.add_argument("--objects-folder", metavar="DIR",
                   help="the objects folder publish wrote (default: %s/ in the game folder)" % objects.FOLDER)
    p.add_argument("--keep", type=int, default=DEFAULT_KEEP, metavar="N",
                   help="the releases whose objects stay (default %d)" % DEFAULT_KEEP)
    p.set_defaults(run=prune)
