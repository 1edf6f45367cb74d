#!/usr/bin/env python3
"""The publisher's kit (keygen, public-key, publish, refresh, check); its commands live in
publisher/. Python 3 standard library and the openssl command; see tools/README.md."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from publisher.cli import main  # noqa: E402

if __name__ == "__main__":
    sys.exit(main())
