#!/usr/bin/python3
"""Makes the archives the update tests read: one program in several versions, each made by
Info-ZIP zip from a tree written here, with the entries in a fixed order (names given on
zip's standard input).

usage: make_update_fixtures.py OUTDIR

OUTDIR receives:
  v1.zip        the first version: folders (one empty), text files, three large files of
                incompressible bytes, a name in Hangul (code page 949), old.txt
  one.zip       v1 with Reports/r05.txt changed (in the middle: more than 1 MB follows it)
  addremove.zip v1 with New/added.txt added and old.txt removed
  several.zip   v1 with three entries changed far apart (Reports/r01.txt, Lib/core2.dat,
                Data/d10.txt), each more than 64 KiB from the next
  every.zip     every file of v1 changed
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile

OUT = os.path.abspath(sys.argv[1])
WORDS = "매출 출고 입고 재고 sales stock order invoice customer item price total".split()


def text(rng, size):
    lines = []
    total = 0
    while total < size:
        line = " ".join(rng.choice(WORDS) + str(rng.randrange(100000)) for _ in range(8)) + "\r\n"
        lines.append(line)
        total += len(line.encode())
    return "".join(lines).encode()[:size]


def first_version():
    """Entries in archive order: name -> bytes (None for a folder)."""
    rng = random.Random(26)
    tree = {"Empty/": None, "Reports/": None}
    tree["zorn_Test10.EXE"] = rng.randbytes(40000)
    for i in range(1, 21):
        tree["Reports/r%02d.txt" % i] = text(rng, 20000)
    tree["Lib/"] = None
    for i in range(1, 4):
        tree["Lib/core%d.dat" % i] = rng.randbytes(400000)
    tree["Data/"] = None
    for i in range(1, 13):
        tree["Data/d%02d.txt" % i] = text(rng, 12000)
    tree["한글/"] = None
    tree["한글/설명.txt"] = "설명서\r\n".encode() * 100
    tree["old.txt"] = b"an entry the next version drops\r\n"
    return tree


def changed(data):
    return b"changed " + data[8:] if data else b"changed"


def make_zip(tree, archive):
    """Names are written in code page 949, as an archive made on a Korean Windows holds them
    (zip on Linux stores the bytes of the file names without saying what they are)."""
    with tempfile.TemporaryDirectory() as stage_text:
        stage = stage_text.encode()
        for name, data in tree.items():
            path = os.path.join(stage, name.encode("cp949"))
            if data is None:
                os.makedirs(path, exist_ok=True)
            else:
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "wb") as f:
                    f.write(data)
        # One time for every file and folder: the versions' unchanged entries are the same.
        for root, dirs, files in os.walk(stage):
            for name in dirs + files:
                os.utime(os.path.join(root, name), (1765000000, 1765000000))
        if os.path.exists(archive):
            os.remove(archive)
        names = b"".join(name.encode("cp949") + b"\n" for name in tree)
        subprocess.run(["zip", "-q", "-X", "-6", archive, "-@"], cwd=stage, check=True,
                       input=names, env=dict(os.environ, LC_ALL="C"))


def main():
    os.makedirs(OUT, exist_ok=True)
    v1 = first_version()
    make_zip(v1, os.path.join(OUT, "v1.zip"))

    one = dict(v1)
    one["Reports/r05.txt"] = changed(v1["Reports/r05.txt"])
    make_zip(one, os.path.join(OUT, "one.zip"))

    addremove = {k: v for k, v in v1.items() if k != "old.txt"}
    addremove["New/"] = None
    addremove["New/added.txt"] = b"an entry of the new version\r\n"
    make_zip(addremove, os.path.join(OUT, "addremove.zip"))

    several = dict(v1)
    for name in ("Reports/r01.txt", "Lib/core2.dat", "Data/d10.txt"):
        several[name] = changed(v1[name])
    make_zip(several, os.path.join(OUT, "several.zip"))

    every = {k: (changed(v) if v is not None else None) for k, v in v1.items()}
    make_zip(every, os.path.join(OUT, "every.zip"))


if __name__ == "__main__":
    main()
