#!/usr/bin/env python3
"""Writes the update manifest (downloadconfig.json) for a folder of game files; see
publisher/make_manifest.py and tools/README.md."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from publisher.make_manifest import main  # noqa: E402

if __name__ == "__main__":
    sys.exit(main())
