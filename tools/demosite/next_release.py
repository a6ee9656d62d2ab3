#!/usr/bin/python3
"""The next release of a demo site's install folder: one file of one archive changed (and
another, with --drop, no longer in it), the folder signed again (its maps and digest list) by
the same key.

    next_release.py --folder DIR --archive NAME --entry PATH [--text TEXT] [--drop PATH]
                    --release-key KEY.pem

Info-ZIP zip replaces the entry PATH of DIR/NAME with the new content (TEXT, repeated to a
few kilobytes; the other entries keep their bytes), and scripts/sign-release writes the
archive's new map and the signed list, as a publisher does for a release.
"""
import argparse
import os
import subprocess
import tempfile

from make_site import sign


def replace_entry(archive, entry, data):
    with tempfile.TemporaryDirectory(prefix="zorn-entry-") as stage:
        path = os.path.join(stage, entry)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        subprocess.run(["zip", "-q", "-X", "-6", os.path.abspath(archive), entry], cwd=stage,
                       check=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--folder", required=True, help="the install folder of the site")
    parser.add_argument("--archive", required=True, help="the archive whose entry changes")
    parser.add_argument("--entry", required=True, help="the entry's stored name")
    parser.add_argument("--text", default="the next release's version of this file\r\n")
    parser.add_argument("--drop", help="an entry the next release no longer has")
    parser.add_argument("--release-key", required=True, help="the site's signing key")
    args = parser.parse_args()
    archive = os.path.join(args.folder, args.archive)
    replace_entry(archive, args.entry,
                  args.text.encode("utf-8") * (4096 // max(1, len(args.text)) + 1))
    if args.drop:
        subprocess.run(["zip", "-q", "-d", archive, args.drop], check=True)
    sign(args.folder, args.release_key)


if __name__ == "__main__":
    main()
