#!/usr/bin/env python3
"""The product's folders stand on each other in one order, lowest first: a
file may include its own folder and the folders below it, never one above.
So the tree has no circle, and each folder can be read knowing only those
below it. Lists every include that breaks the order and fails on any."""
import pathlib
import re
import sys

LAYERS = ["win", "settings", "http", "tls", "proxy", "client", "transfer", "game", "update", "ui", "app"]

root = pathlib.Path(__file__).resolve().parent.parent
include = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/', re.M)
broken = []
for rank, folder in enumerate(LAYERS):
    for path in sorted((root / folder).glob("*")):
        if path.suffix not in (".h", ".cpp", ".rc"):
            continue
        for target in include.findall(path.read_text(encoding="utf-8")):
            if target in LAYERS and LAYERS.index(target) > rank:
                broken.append(f"{path.relative_to(root)} includes {target}/")
# A new product folder must take its place in the order to be checked at all.
NOT_PRODUCT = ("bench", "tests", "tools")
unknown = sorted(p.name for p in root.iterdir() if p.is_dir() and any(p.glob("*.cpp"))
                 and p.name not in LAYERS + list(NOT_PRODUCT))
if unknown:
    broken.append("folders with no place in the order: " + ", ".join(unknown))
if broken:
    print("layers: " + " < ".join(LAYERS) + " is broken:", *broken, sep="\n  ", file=sys.stderr)
    sys.exit(1)
print("layers: " + " < ".join(LAYERS))
