#!/usr/bin/env python3
"""Whole-archive extraction: zipx (the extractor, installer options) against Info-ZIP unzip,
bsdtar and 7z, and the zlib limit of this machine (zipref from the reference kit: raw
inflate and CRC of every entry into memory, and the same writing plain files), measured in
the same run on the reference kit's corpus (many small files, a few large files, stored,
encrypted). Tools are interleaved round by round, in a rotated order, each run into a fresh
folder; medians.
Prints seconds, MB/s of output and zipx's time as a ratio to every other row. zipx flushes
each file to the disk before it takes its name (an update never leaves a half-written file);
the row bsdtar+sync is bsdtar followed by a flush of the file system, the same work made as
lasting.

usage: bench/zip/extract.py [ROUNDS]       (default 5; builds build/bench, Release)
       CORPORA=stored,few-large bench/zip/extract.py 3     (some corpora only)
       ZIPX_OTHERS=before=/tmp/zipx-main,big=/tmp/zipx-128 bench/zip/extract.py
                      (other builds of zipx as rows of their own, zipx-before and zipx-big:
                       a change against the extractor it replaces, or another build setting)
"""
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
KIT = os.environ.get("KIT", os.path.join(ROOT, "..", "shared", "bench"))  # the reference kit beside the project
CORPUS = os.environ.get("CORPUS", "/tmp/anchor-corpus")
WORK = os.environ.get("WORK", "/tmp/zorn-bench-extract")
ROUNDS = int(sys.argv[1]) if len(sys.argv) > 1 else 5
PASSWORD = "anchor-pass"
CORPORA = os.environ.get("CORPORA", "many-small,few-large,stored,many-small-enc").split(",")
PY = "/usr/bin/python3"
ZIPX_OTHERS = [o.split("=", 1) for o in os.environ.get("ZIPX_OTHERS", "").split(",") if o]


def sh(*args, **kw):
    return subprocess.run(args, check=True, **kw)


def prepare():
    want = re.search(r"^VERSION = (\d+)", open(f"{KIT}/gen_corpus.py").read(), re.M).group(1)
    try:
        have = str(json.load(open(f"{CORPUS}/manifest.json"))["version"])
    except (OSError, KeyError, ValueError):
        have = None
    if have != want:
        sh(PY, f"{KIT}/gen_corpus.py", "--out", CORPUS)
    os.makedirs(WORK, exist_ok=True)
    sh("gcc", "-O2", "-o", f"{WORK}/zipref", f"{KIT}/zipref.c", "-lz")
    sh("cmake", "-S", ROOT, "-B", f"{ROOT}/build/bench", "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
       "-DZORN_SANITIZE=OFF", "-DZORN_BUILD_TESTS=OFF", stdout=subprocess.DEVNULL)
    sh("cmake", "--build", f"{ROOT}/build/bench", "--target", "zipx", stdout=subprocess.DEVNULL)
    return f"{ROOT}/build/bench/tools/zip/zipx"


def commands(zipx, corpus, out):
    a = f"{CORPUS}/{corpus}.zip"
    enc = corpus.endswith("-enc")
    pw = lambda *opt: list(opt) if enc else []
    zr = [f"{WORK}/zipref", "-b", "262144"] + pw("-P", PASSWORD)
    others = {f"zipx-{name}": [path, "-q"] + pw("-P", PASSWORD) + [a, out]
              for name, path in ZIPX_OTHERS}
    return {
        "zipx": [zipx, "-q"] + pw("-P", PASSWORD) + [a, out],
        # As an installation run makes it: every file staged, flushed, then switched in after
        # the journal.
        "zipx-staged": [zipx, "-q", "-S"] + pw("-P", PASSWORD) + [a, out],
        **others,
        "unzip": ["unzip", "-qo"] + pw("-P", PASSWORD) + [a, "-d", out],
        "bsdtar": ["bsdtar"] + pw("--passphrase", PASSWORD) + ["-xf", a, "-C", out],
        # The same with its files on the disk when it ends, as zipx's are (zipx flushes every
        # file before it takes its name; the others leave the writing to the system).
        "bsdtar+sync": ["sh", "-c", 'bsdtar "$@" && exec sync -f "$0"', out]
                       + pw("--passphrase", PASSWORD) + ["-xf", a, "-C", out],
        "7z": ["7z", "x", "-y", "-bd", "-bso0", "-bsp0"] + pw("-p" + PASSWORD) + ["-o" + out, a],
        "limit-mem": zr + ["mem", a],
        "limit-write": zr + ["write", a, out],
    }


def fresh(out):
    if os.path.exists(out):
        subprocess.run(["rm", "-rf", out], check=True)
    os.makedirs(out)
    subprocess.run(["sync"], check=True)


def run(cmd):
    """Wall seconds, zipref's own seconds (archive already in memory) or None, peak KiB."""
    start = time.perf_counter()
    r = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, text=True)
    wall = time.perf_counter() - start
    if r.returncode != 0:
        raise SystemExit(f"failed ({r.returncode}): {' '.join(cmd)}\n{r.stderr}")
    internal = re.search(r"secs=([0-9.]+)", r.stderr)
    return wall, float(internal.group(1)) if internal else None, int(r.stderr.split()[-1])


def digest(folder):
    out = subprocess.run([PY, f"{KIT}/gen_corpus.py", "--digest", folder], check=True,
                         capture_output=True, text=True).stdout
    return json.loads(out)["sha256"]


def main():
    zipx = prepare()
    manifest = json.load(open(f"{CORPUS}/manifest.json"))
    out = f"{WORK}/out"
    walls, internals, peaks = {}, {}, {}
    for r in range(ROUNDS + 1):  # round 0 warms the page cache and checks zipx's output
        for corpus in CORPORA:
            rows = list(commands(zipx, corpus, out).items())
            shift = r % len(rows)  # each round starts with another tool: no fixed neighbours
            for tool, cmd in rows[shift:] + rows[:shift]:
                fresh(out)
                wall, internal, peak = run(cmd)
                if r == 0:
                    if tool == "zipx":
                        tree = manifest["archives"][corpus]["tree"]
                        ok = digest(out) == manifest["trees"][tree]["sha256"]
                        print(f"{corpus}: zipx output {'matches' if ok else 'DIFFERS FROM'} the source tree")
                    continue
                key = (corpus, tool)
                walls.setdefault(key, []).append(wall)
                peaks[key] = max(peaks.get(key, 0), peak)
                if internal is not None:
                    internals.setdefault(key, []).append(internal)
    shutil.rmtree(out, ignore_errors=True)

    print(f"\nmedian of {ROUNDS} runs a row, tools interleaved; MB = 10^6 bytes of output")
    for corpus in CORPORA:
        a = manifest["archives"][corpus]
        size = manifest["trees"][a["tree"]]["bytes"]
        z = statistics.median(walls[(corpus, "zipx")])
        print(f"\n{corpus}: {manifest['trees'][a['tree']]['files']} files, {size / 1e6:.0f} MB")
        print(f"  {'row':12} {'seconds':>8} {'MB/s':>7} {'peak MiB':>9} {'zipx / row':>11}")
        for tool in commands(zipx, corpus, out):
            t = statistics.median(walls[(corpus, tool)])
            print(f"  {tool:12} {t:8.3f} {size / t / 1e6:7.0f} {peaks[(corpus, tool)] / 1024:9.1f} {z / t:11.2f}")
            if (corpus, tool) in internals:
                ti = statistics.median(internals[(corpus, tool)])
                print(f"  {tool + '*':12} {ti:8.3f} {size / ti / 1e6:7.0f} {'':>9} {z / ti:11.2f}")
        peers = {t: statistics.median(walls[(corpus, t)]) for t in ("unzip", "bsdtar", "7z")}
        best = min(peers, key=peers.get)
        print(f"  fastest peer {best}: zipx / {best} = {z / peers[best]:.2f}")
        durable = statistics.median(walls[(corpus, "bsdtar+sync")])
        print(f"  files on the disk at the end as zipx's: zipx / bsdtar+sync = {z / durable:.2f}")
    print("\n* zipref's own timing, the archive already in memory (the machine's limit)")


if __name__ == "__main__":
    main()
