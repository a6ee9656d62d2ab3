#!/usr/bin/python3
"""Makes the newer versions of an archive for the update benchmark: each the same tree with
some of its files changed, zipped by Info-ZIP zip with the first version's options (-X -6)
and in its order of entries.

    make_versions.py --archive V1.ZIP --out DIR

DIR receives, for each case, CASE.zip and CASE.changed (the changed files' names):
  one     one file changed
  1pct    1 % of the files (rounded up), spread over the archive at random (fixed seed)
  10pct   10 % of the files, likewise
  every   every file
A changed file keeps its size: its first bytes read "version 2 ". Prints one line per case.
"""
import argparse
import math
import os
import random
import subprocess
import tempfile

CASES = [("one", lambda n: 1), ("1pct", lambda n: math.ceil(n / 100)),
         ("10pct", lambda n: math.ceil(n / 10)), ("every", lambda n: n)]
MARK = b"version 2 "


def entries(archive):
    """The archive's entry names in its order (zipinfo -1)."""
    out = subprocess.run(["zipinfo", "-1", archive], check=True, capture_output=True).stdout
    return out.decode("utf-8", "surrogateescape").splitlines()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--archive", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    archive = os.path.abspath(args.archive)
    os.makedirs(args.out, exist_ok=True)
    names = entries(archive)
    files = [n for n in names if not n.endswith("/")]
    rng = random.Random(26)
    with tempfile.TemporaryDirectory(prefix="zorn-versions-") as stage:
        subprocess.run(["unzip", "-q", "-o", archive, "-d", stage], check=True)
        originals = {}
        for case, count in CASES:
            chosen = sorted(rng.sample(files, count(len(files))), key=files.index)
            for name, (data, times) in originals.items():  # the previous case's changes undone
                path = os.path.join(stage, name)
                with open(path, "wb") as f:
                    f.write(data)
                os.utime(path, ns=times)
            originals = {}
            for name in chosen:
                path = os.path.join(stage, name)
                with open(path, "rb") as f:
                    data = f.read()
                st = os.stat(path)
                originals[name] = (data, (st.st_atime_ns, st.st_mtime_ns))
                with open(path, "wb") as f:
                    f.write((MARK + data[len(MARK):])[:len(data)] if len(data) >= len(MARK)
                            else MARK[:len(data)])
            target = os.path.abspath(os.path.join(args.out, case + ".zip"))
            if os.path.exists(target):
                os.remove(target)
            listing = "".join(n + "\n" for n in names).encode("utf-8", "surrogateescape")
            subprocess.run(["zip", "-q", "-X", "-6", target, "-@"], cwd=stage, input=listing,
                           check=True)
            with open(os.path.join(args.out, case + ".changed"), "w") as f:
                f.write("".join(n + "\n" for n in chosen))
            print(f"  {case:6} {len(chosen):4} of {len(files)} files changed: "
                  f"{os.path.getsize(target):,} bytes")


if __name__ == "__main__":
    main()
