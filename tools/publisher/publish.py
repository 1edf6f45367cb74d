"""publish: a release written into the server's folders, the record last."""

import argparse
import glob
import hashlib
import os
import sys
import tempfile
import urllib.parse

from . import manifest_writing, objects, release_record, two_keys
from .errors import Refusal, UsageError
from .folders import is_below
from .keys import public_key_text, public_pem_of
from .number_floor import keep_number, kept_number, kept_number_path, served_record
from .records import (add_valid_days, expiry, file_line, read_record, record_path_of, record_verifies,
                      two_key_record_path_of, when)
from .release_record import Record
from .served_files import CONFIG_NAME, DIGEST_NAME, EXE_NAME, put_served_file, read_release_file
from .update_host import origin, refuse_foreign_host


def self_update_files(args):
    """[(name, bytes)] for the self-update folder, in upload order, md5.txt last."""
    exe = read_release_file(args.exe or os.path.join(args.self_update_folder, EXE_NAME), "exe")
    config_path = args.config or os.path.join(args.self_update_folder, CONFIG_NAME)
    if not args.config and not os.path.isfile(config_path):
        raise Refusal("%s holds no %s and no --config was given; the updater downloads it too"
                      % (args.self_update_folder, CONFIG_NAME))
    config = read_release_file(config_path, CONFIG_NAME)
    # 32 lowercase hex digits and nothing else: any other byte makes every
    # updater download itself again and roll back.
    digest = hashlib.md5(exe).hexdigest().encode("ascii")
    return [(EXE_NAME, exe), (CONFIG_NAME, config), (DIGEST_NAME, digest)]


def written_folders(args, output):
    folders = [args.game_folder, os.path.dirname(os.path.abspath(output))]
    folders += [objects_folder_of(args)] if args.objects else []
    return folders + ([args.self_update_folder] if args.self_update_folder else [])


def objects_folder_of(args):
    return args.objects_folder or os.path.join(args.game_folder, objects.FOLDER)


def objects_url_of(args):
    return manifest_writing.checked_base_url(args.objects_url or args.base_url + objects.FOLDER + "/")


def warn_of_plain_objects(args):
    if args.base_url.lower().startswith("https://") and objects_url_of(args).lower().startswith("http://"):
        print("publish: warning: the manifest is served over https, the objects over plain http: only a signed "
              "release keeps them whole on the way (what a cafe's cache can serve)", file=sys.stderr)


def served_root(game_folder, base_url):
    """The folder the web server serves from: the game folder less the base URL's path; None when
    the folder does not end in that path (an alias or a rewrite: the root is not known here)."""
    segments = [urllib.parse.unquote(s) for s in urllib.parse.urlsplit(base_url).path.split("/") if s]
    parts = os.path.realpath(game_folder).split(os.sep)
    if segments and parts[-len(segments):] != segments:
        return None
    return os.sep.join(parts[:len(parts) - len(segments)]) or os.sep


def refuse_key_where_served(key, args, output):
    for folder in written_folders(args, output):
        if is_below(key, folder):
            raise Refusal("the private key %s is inside %s, which this release writes to the server; "
                          "keep the key elsewhere" % (key, folder))
    root = served_root(args.game_folder, args.base_url)
    if root is None:
        print("publish: warning: %s does not end in the path of %s, so the served root is unknown; make sure "
              "the web server cannot serve %s" % (args.game_folder, args.base_url, key), file=sys.stderr)
    elif is_below(key, root):
        raise Refusal("the private key %s is inside %s, the folder the web server serves (the game folder "
                      "less the base URL's path); anyone could download it: keep the key elsewhere" % (key, root))


def check_publish_arguments(args, output):
    if args.exe and not args.self_update_folder:
        raise UsageError("--exe needs --self-update-folder")
    if args.config and not args.self_update_folder:
        raise UsageError("--config needs --self-update-folder")
    if args.self_update_folder and not os.path.isdir(args.self_update_folder):
        raise Refusal("no such folder: %s" % args.self_update_folder)
    if args.self_update_folder and os.path.realpath(args.self_update_folder) == os.path.realpath(args.game_folder):
        raise UsageError("the self-update folder cannot be the game folder: the updater would come as a game file")
    if args.number is not None and not args.key:
        raise UsageError("--number needs --key: an unsigned release has no record")
    if (args.objects_folder or args.objects_url) and not args.objects:
        raise UsageError("--objects-folder and --objects-url need --objects")
    if bool(args.objects_folder) != bool(args.objects_url):
        raise UsageError("--objects-folder and --objects-url go together: the URL serves that folder")
    if args.key:
        if not args.self_update_folder:
            raise UsageError("--key needs --self-update-folder: the signed record names the updater and "
                             "config.ini that players take from it")
        refuse_key_where_served(args.key, args, output)
        public_key_text(args.key)  # a key that cannot sign stops the release before any write
    two_keys.check_arguments(args)
    if args.expiry_key:
        refuse_key_where_served(args.expiry_key, args, output)


def number_floors(args, current, served_url):
    """[(where, number)]: every number that players may hold already; the new one must be above them all."""
    floors = [("the game folder's record", current.number if current else 0),
              ("the number kept beside the key (%s)" % kept_number_path(args.key), kept_number(args.key))]
    served, why = served_record(served_url)
    if served is not None:
        with tempfile.TemporaryDirectory() as work:
            if record_verifies(served, public_pem_of(args.key, work)):
                floors.append(("the served record (%s)" % served_url, served.number))
            else:
                why = "it does not verify with this key"
    if why:
        print("publish: warning: the served record %s is not taken as a floor under the number: %s"
              % (served_url, why), file=sys.stderr)
    return floors


def next_number(args, floors):
    """The new release's number: one above the highest floor, or --number when it is higher."""
    where, last = max(floors, key=lambda floor: floor[1])
    if args.number is None:
        return last + 1
    if args.number <= last:
        raise Refusal("--number %d is not higher than %d, the number of %s; players who took that one "
                      "would refuse this release" % (args.number, last, where))
    if args.number >= release_record.LIMIT:
        raise UsageError("--number must be below 2^63")
    return args.number


def refuse_unsigned_over_signed(args, record_path, served_url):
    """Refusal for an unsigned release where players take signed ones: their updaters would take nothing."""
    if args.force_unsigned:
        return
    if os.path.lexists(record_path):
        where = record_path
    else:
        served, _ = served_record(served_url)
        if served is None:
            return
        where = served_url
    raise Refusal("%s is a signed release's record; an unsigned release removes it and every player whose "
                  "updater requires a signature then takes nothing. Publish with --key, or give "
                  "--force-unsigned if players' updaters check no signature" % where)


def refuse_exe_without_key(exe, key_text):
    """Refusal for an updater build that would not trust the signing key."""
    if key_text.encode("ascii") not in exe:
        raise Refusal("the exe does not hold this key's public text: signed, it would move every player to an "
                      "updater that does not trust this key, for good. Build it with -DVINDORAN_PUBLISHER_KEY=%s"
                      % key_text)


def warn_of_empty_files(entries):
    for name, fields in entries:
        if fields["fileSize"] == 0:
            print("publish: warning: %s%s is empty; the updater refuses an empty download, so a player "
                  "without the file cannot get it" % (fields["path"].lstrip("/"), name), file=sys.stderr)


def publish(args):
    output = args.output or os.path.join(args.game_folder, manifest_writing.DEFAULT_NAME)
    record_path = record_path_of(output)
    two_key_record_path = two_key_record_path_of(output)
    check_publish_arguments(args, output)
    two_keys.refuse_one_key_over_two(args, two_key_record_path, os.path.lexists)
    served_url = manifest_writing.checked_base_url(args.base_url) + os.path.basename(record_path)
    if not args.key:
        refuse_unsigned_over_signed(args, record_path, served_url)
    try:
        current = read_record(record_path)
    except Refusal:
        if args.key:
            raise
        current = None  # an unsigned release removes it anyway
    if args.key:
        current = two_keys.highest_record(current, two_key_record_path)
    excludes = list(args.exclude)
    if args.self_update_folder and is_below(args.self_update_folder, args.game_folder):
        # The updater's own files are no game files.
        inner = os.path.relpath(os.path.realpath(args.self_update_folder), os.path.realpath(args.game_folder))
        excludes.append(glob.escape(inner.replace(os.sep, "/")) + "/*")
    if args.objects and is_below(objects_folder_of(args), args.game_folder):
        inner = os.path.relpath(os.path.realpath(objects_folder_of(args)), os.path.realpath(args.game_folder))
        excludes.append(glob.escape(inner.replace(os.sep, "/")) + "/*")
    entries, indexes = manifest_writing.manifest_entries(args.game_folder, args.base_url, output,
                                                      args.check_type_filesize, excludes, args.block_index_from)
    stored = None
    if args.objects:
        warn_of_plain_objects(args)
        stored = objects.relink(args.game_folder, entries, indexes, objects_url_of(args))
    served = self_update_files(args) if args.self_update_folder else []
    if served:
        refuse_foreign_host(dict(served)[EXE_NAME], args.update_host or origin(args.base_url), args.base_url)
    manifest = manifest_writing.render(entries).encode("ascii")
    record = two_key_record = None
    if args.key:
        refuse_exe_without_key(dict(served)[EXE_NAME], public_key_text(args.key))
        two_keys.warn_of_exe_without_expiry_key(args, dict(served)[EXE_NAME])
        channel = os.path.basename(output)
        release_record.check_channel(channel)
        files = {"manifest": file_line(manifest), "launcher": file_line(dict(served)[EXE_NAME]),
                 "config": file_line(dict(served)[CONFIG_NAME])}
        number = next_number(args, number_floors(args, current, served_url))
        record, two_key_record = two_keys.records(args, Record(number, expiry(args.valid_days), channel, files))
    warn_of_empty_files(entries)

    # Everything the record names is in place before the record, everything
    # the manifest names before the manifest.
    if stored is None:
        written = [put_served_file(path, data) for path, data in indexes]
    else:
        written = objects.store(objects_folder_of(args), stored)
    written += [put_served_file(os.path.join(args.self_update_folder, name), data) for name, data in served]
    if stored is not None:
        written.append(objects.remember(objects_folder_of(args), stored))
    written.append(put_served_file(output, manifest))
    if stored is None:
        # Only once the manifest names them no more. (Beside the files of the other layout they stay: a player
        # in the middle of a run of the last release may still need them.)
        manifest_writing.remove_stale_indexes(args.game_folder, [path for path, _ in indexes], excludes,
                                              "publish")
    if record:
        # Kept before the record goes out: a publish that stops here can leave a gap, never a lower number.
        keep_number(args.key, record.number)
        if two_key_record:
            manifest_writing.write_atomically(two_key_record_path, two_key_record.render())
            written.append(two_key_record_path)
        manifest_writing.write_atomically(record_path, record.render())
        written.append(record_path)
    elif os.path.lexists(record_path):
        # It names other files now: a signed updater would refuse it anyway.
        os.remove(record_path)
        print("publish: warning: removed the record %s%s" % (record_path, "; the next signed release needs "
              "--number %d or higher" % (current.number + 1) if current else ""), file=sys.stderr)
    if not record and os.path.lexists(two_key_record_path):
        os.remove(two_key_record_path)
        print("publish: warning: removed the two-key record %s" % two_key_record_path, file=sys.stderr)

    if two_key_record:
        signed = "record %d signed with both keys, valid until %s (refresh --expiry-key renews it up to %s)" % (
            record.number, when(two_key_record.expires), when(two_key_record.until))
    elif record:
        signed = "record %d signed, valid until %s" % (record.number, when(record.expires))
    print("publish: %d game files listed, %d with a block index; %s. Upload in this order:"
          % (len(entries), len(indexes), signed if record else "unsigned (no record)"))
    if stored is None:
        print("  the game files, then")
    for path in written:
        print("  " + path)
    return 0


def add_parser(commands):
    p = commands.add_parser("publish", help="write a release into the server's folders",
                            formatter_class=argparse.RawDescriptionHelpFormatter,
                            description="Writes the manifest of the game folder and, with --self-update-folder, "
                                        "the updater's files and md5.txt;\nwith --key the signed release "
                                        "record MANIFEST.release beside the manifest, last.\n"
                                        "Upload in the same order: game files and their block indexes, exe and "
                                        "config.ini, md5.txt, the manifest, the record last;\nthen run check.")
    p.add_argument("--game-folder", required=True, metavar="DIR",
                   help="the served game-update folder, laid out as an install folder")
    manifest_writing.add_manifest_options(p)
    p.add_argument("--self-update-folder", metavar="DIR", help="the served folder KeVindoran/UpdateSelf_KEVD/")
    p.add_argument("--exe", metavar="EXE", help="the updater to publish (copied as %s; default: keep the "
                                                "folder's own)" % EXE_NAME)
    p.add_argument("--config", metavar="INI", help="the config.ini to publish (default: keep the folder's own)")
    p.add_argument("--key", metavar="PRIVATE_KEY_PATH",
                   help="sign the release with a record (needs --self-update-folder; the exe must hold this key's "
                        "public text); without it the release is unsigned and an old record is removed")
    p.add_argument("--number", type=int, metavar="N",
                   help="the record's number (default: one above the highest of the game folder's record, the "
                        "number kept beside the key and the served record)")
    p.add_argument("--objects", action="store_true",
                   help="store every game file and block index once, at objects/XX/SHA256/NAME, and link the "
                        "manifest there: a URL never changes its bytes (see tools/README.md; prune removes old "
                        "objects)")
    p.add_argument("--objects-folder", metavar="DIR",
                   help="with --objects: the folder of the objects (default: objects/ in the game folder)")
    p.add_argument("--objects-url", metavar="URL",
                   help="with --objects: the URL that serves --objects-folder (default: --base-url + objects/)")
    p.add_argument("--update-host", metavar="URL",
                   help="the update host the exe must be built for (default: scheme and host of --base-url)")
    p.add_argument("--force-unsigned", action="store_true",
                   help="publish unsigned over a signed release (only when no player's updater requires a "
                        "signature)")
    add_valid_days(p)
    two_keys.add_options(p)
    p.set_defaults(run=publish)
