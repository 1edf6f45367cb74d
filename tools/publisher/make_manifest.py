"""make_manifest: the manifest alone, for a publisher who signs nothing and lays out the
self-update folder by hand."""

import argparse
import os
import sys

from .errors import Refusal
from .manifest_writing import DEFAULT_NAME, add_manifest_options, manifest_entries, remove_stale_indexes, render, \
    write_atomically


def main(argv=None):
    parser = argparse.ArgumentParser(description="Write the updater's manifest for a folder of game files.")
    parser.add_argument("--folder", required=True, help="folder of game files, laid out as in the install folder")
    add_manifest_options(parser)
    args = parser.parse_args(argv)

    output = args.output or os.path.join(args.folder, DEFAULT_NAME)
    try:
        entries, indexes = manifest_entries(args.folder, args.base_url, output, args.check_type_filesize,
                                            args.exclude, args.block_index_from)
        for path, index in indexes:
            write_atomically(path, index)
        write_atomically(output, render(entries).encode("ascii"))
        remove_stale_indexes(args.folder, [path for path, _ in indexes], args.exclude, "make_manifest")
    except (Refusal, OSError) as e:
        print("make_manifest: %s" % e, file=sys.stderr)
        return 2
    print("make_manifest: %d files listed in %s, %d block indexes beside them" % (len(entries), output, len(indexes)),
          file=sys.stderr)
    return 0
