#!/usr/bin/env python3
"""Directory loading: the extractor's lister (zipls) against unzip -l and zipinfo on
archives of 100,000 and 200,000 entries, measured in the same run, tools interleaved.
Prints the median wall time and peak memory of each tool and the ratios to zipls.

usage: bench/zip/dirload.py [ROUNDS]        (builds build/bench, Release without sanitizers)
"""
import os
import statistics
import subprocess
import sys
import time
import zipfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
WORK = "/tmp/zorn-bench-dirload"
ROUNDS = int(sys.argv[1]) if len(sys.argv) > 1 else 7


def build():
    subprocess.run(["cmake", "-S", ROOT, "-B", f"{ROOT}/build/bench", "-G", "Ninja",
                    "-DCMAKE_BUILD_TYPE=Release", "-DZORN_SANITIZE=OFF", "-DZORN_BUILD_TESTS=OFF"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", f"{ROOT}/build/bench", "--target", "zipls"], check=True,
                   stdout=subprocess.DEVNULL)
    return f"{ROOT}/build/bench/tools/zip/zipls"


def archive(n):
    path = f"{WORK}/entries-{n}.zip"
    if not os.path.exists(path):
        os.makedirs(WORK, exist_ok=True)
        with zipfile.ZipFile(path + ".tmp", "w", zipfile.ZIP_STORED) as z:
            for i in range(n):
                z.writestr(zipfile.ZipInfo(f"folder{i // 1000:03d}/file-{i:06d}.txt",
                                           (2020, 1, 1, 0, 0, 0)), b"")
        os.rename(path + ".tmp", path)
    return path


def measure(cmd):
    """Wall seconds and peak resident memory (KiB) of one run. GNU time reports the memory:
    a child forked from this (large) Python process would count Python's pages too."""
    start = time.perf_counter()
    r = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, text=True)
    elapsed = time.perf_counter() - start
    if r.returncode not in (0, 1):
        raise SystemExit(f"failed: {cmd}")
    return elapsed, int(r.stderr.strip().splitlines()[-1])


def main():
    zipls = build()
    for n in (100_000, 200_000):
        path = archive(n)
        tools = {"zipls": [zipls, path], "unzip -l": ["unzip", "-l", path],
                 "zipinfo": ["zipinfo", path]}
        times = {t: [] for t in tools}
        mems = {t: [] for t in tools}
        for cmd in tools.values():  # warm the page cache
            measure(cmd)
        for _ in range(ROUNDS):
            for name, cmd in tools.items():
                t, m = measure(cmd)
                times[name].append(t)
                mems[name].append(m)
        print(f"\n{n:,} entries ({os.path.getsize(path) / 1e6:.1f} MB), median of {ROUNDS}")
        print(f"{'tool':10} {'seconds':>9} {'peak MiB':>9} {'time / zipls':>13}")
        base = statistics.median(times["zipls"])
        for name in tools:
            t = statistics.median(times[name])
            print(f"{name:10} {t:9.3f} {max(mems[name]) / 1024:9.1f} {t / base:13.2f}")


if __name__ == "__main__":
    main()
