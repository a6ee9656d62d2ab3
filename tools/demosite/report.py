#!/usr/bin/python3
"""What a demo installation left on the Wine prefix, for a person to check at a glance.

    report.py --prefix WINEPREFIX --driver GUIDRIVER.exe --program-folder zorn_ERP10
              --installer-folder C:/demo-setup --link zorn_ERP10 --updater zorn_Update10.EXE

Reads files from the prefix's drive C:, and the registry and the desktop link through the
GUI driver (run by scripts/wine-run), so that the link is read back by the shell itself.
"""
import argparse
import json
import os
import subprocess

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WINE_RUN = os.path.join(ROOT, "scripts", "wine-run")


def driver(exe, *args):
    result = subprocess.run([WINE_RUN, exe, *args], stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=120)
    lines = [json.loads(line) for line in result.stdout.decode("utf-8").splitlines() if line]
    return lines[0] if lines else {"error": "no answer"}


def section(title):
    print(f"\n== {title} ==")


def tree_summary(folder):
    files, total, top = 0, 0, {}
    for base, _, names in os.walk(folder):
        for name in names:
            size = os.path.getsize(os.path.join(base, name))
            files += 1
            total += size
            first = os.path.relpath(os.path.join(base, name), folder).split(os.sep)[0]
            count, bytes_ = top.get(first, (0, 0))
            top[first] = (count + 1, bytes_ + size)
    return files, total, top


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--prefix", required=True)
    p.add_argument("--driver", required=True)
    p.add_argument("--program-folder", required=True)
    p.add_argument("--installer-folder", required=True, help="the installer's folder (unix path)")
    p.add_argument("--link", required=True)
    p.add_argument("--updater", required=True)
    a = p.parse_args()
    drive_c = os.path.join(a.prefix, "drive_c")
    program = os.path.join(drive_c, a.program_folder)

    if not os.path.isdir(program):
        print(f"\nC:\\{a.program_folder} is not there: the installation did not run or ended early")
        return 1
    section(f"files under C:\\{a.program_folder}")
    files, total, top = tree_summary(program)
    print(f"{files} files, {total:,} bytes")
    for name in sorted(top):
        count, size = top[name]
        print(f"  {name:<28} {count:>5} file(s) {size:>14,} bytes")

    section(f"C:\\{a.program_folder}\\zorn_Update.ini (code page 949)")
    ini = os.path.join(program, "zorn_Update.ini")
    if os.path.isfile(ini):
        with open(ini, "rb") as f:
            for line in f.read().decode("cp949").splitlines():
                print("  " + line)
    else:
        print("  not there")

    section("registry")
    for root, key, value in [("HKCU", "Software\\Tamsel\\Erp", "시스템설치"),
                             ("HKLM", "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts",
                              "NanumGothic (TrueType)"),
                             ("HKLM", "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts",
                              "NanumGothic Bold (TrueType)"),
                             ("HKLM", "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts",
                              "NanumGothic ExtraBold (TrueType)")]:
        answer = driver(a.driver, "regget", root, key, value)
        print(f"  {root}\\{key}\\{value} = {answer.get('data', answer.get('error'))}")
    fonts = os.path.join(drive_c, "windows", "Fonts")
    for name in ("NANUMGOTHIC.ttf", "NANUMGOTHICBOLD.ttf", "NANUMGOTHICEXTRABOLD.ttf"):
        path = os.path.join(fonts, name)
        state = f"{os.path.getsize(path):,} bytes" if os.path.exists(path) else "missing"
        print(f"  C:\\windows\\Fonts\\{name}: {state}")

    section("registered controls")
    answer = driver(a.driver, "regget", "HKCU", "Software\\Tamsel\\DemoControl", "Registered")
    for path in answer.get("data", "").split("|"):
        if path:
            print("  " + path)
    if "error" in answer:
        print("  none: " + answer["error"])

    section("desktop link, read back through the shell")
    users = os.path.join(drive_c, "users")
    user = next(n for n in sorted(os.listdir(users))
                if n != "Public" and os.path.isdir(os.path.join(users, n, "Desktop")))
    link = f"C:\\users\\{user}\\Desktop\\{a.link}.lnk"
    for key, value in driver(a.driver, "shortcut", link).items():
        print(f"  {key}: {value}")

    section("the updater's own record of its start")
    record = os.path.join(program, os.path.splitext(a.updater)[0] + "_started.txt")
    if os.path.exists(record):
        with open(record, encoding="utf-8") as f:
            for line in f.read().splitlines():
                print("  " + line)
    else:
        print("  not started")

    section("the installer's folder")
    for name in sorted(os.listdir(a.installer_folder)):
        print("  " + name)
    left = [n for n in os.listdir(a.installer_folder) if n.lower().endswith(".zip")]
    print("  archives left: " + (", ".join(left) if left else "none"))
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
