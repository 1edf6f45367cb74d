"""Where a path lies: below a folder, or inside a folder that is served to players."""

import os

from .served_files import PUBLISHED_MARKERS


def is_below(path, folder):
    path, folder = os.path.realpath(path), os.path.realpath(folder)
    return path == folder or path.startswith(folder.rstrip(os.sep) + os.sep)


def published_folder_holding(folder):
    """The folder at or above `folder` that holds a served file, or None."""
    folder = os.path.realpath(folder)
    while True:
        if any(os.path.exists(os.path.join(folder, m)) for m in PUBLISHED_MARKERS):
            return folder
        parent = os.path.dirname(folder)
        if parent == folder:
            return None
        folder = parent


def nearest_folder(path):
    """`path`'s folder, or its nearest ancestor that exists."""
    folder = os.path.dirname(path)
    while not os.path.isdir(folder):
        folder = os.path.dirname(folder)
    return folder
