"""The publisher's kit, one module per command (keygen, publish, refresh, check,
make_manifest) beside the readers and writers they share. Run it through
tools/publisher_kit.py and tools/make_manifest.py."""
