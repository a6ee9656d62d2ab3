#!/usr/bin/env python3
"""Archives of a running program for the in-use tests, made with Info-ZIP zip: the program as
it is installed (same.zip) and a newer build of it (new.zip: the same program with bytes
appended after its image, which it still runs with).

usage: make_running_zips.py PROGRAM.exe OUTDIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

exe, outdir = sys.argv[1], os.path.abspath(sys.argv[2])
os.makedirs(outdir, exist_ok=True)
tmp = tempfile.mkdtemp(prefix="running-")
try:
    shutil.copy(exe, os.path.join(tmp, "program.exe"))
    shutil.copy(exe, os.path.join(outdir, "program.exe"))
    for name in ("same.zip", "new.zip"):
        if os.path.exists(os.path.join(outdir, name)):
            os.remove(os.path.join(outdir, name))
    subprocess.run(["zip", "-q", "-X", os.path.join(outdir, "same.zip"), "program.exe"],
                   cwd=tmp, check=True)
    with open(os.path.join(tmp, "program.exe"), "ab") as f:
        f.write(b"newer build\n" * 400)
    subprocess.run(["zip", "-q", "-X", os.path.join(outdir, "new.zip"), "program.exe"],
                   cwd=tmp, check=True)
finally:
    shutil.rmtree(tmp)
