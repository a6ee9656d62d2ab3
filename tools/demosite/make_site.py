#!/usr/bin/python3
"""Builds the demo customer's file server: the install folder with the library, the system
archive, the Odac archive and one archive per program, made with Info-ZIP zip from what the
project builds and from Debian's fonts.

    make_site.py --bin BUILD/bin --root DIR [--payload-mb N]

DIR/ftpdown/ASP/zorn_Install/ receives:
  ZipLib190.dll        the demo library (ziplib190.dll)
  zorn_System10.Zip    the three NanumGothic faces, the demo library ZornRuntime.dll and
                       the demo control that imports it as Controls/Grid/ZornGrid.Ocx,
                       unpacked into the program's Modules folder
  zorn_Odac.Zip        a few database-client files (counted by the installer, never fetched)
  zorn_ERP10.Zip ...   per program: its updater and main program (the demo updater), a
                       control importing ZornRuntime.dll for the CTI and ETS folders (the
                       ETS archive brings the library to Modules itself, as it installs no
                       system archive), and N MB of payload in many small
                       files and a few large ones, so that the progress bars visibly move
Archive names keep the capitals the installer asks for ("zorn_Pos10.ZIp").
"""
import argparse
import os
import random
import shutil
import subprocess
import tempfile

INSTALL_DIR = os.path.join("ftpdown", "ASP", "zorn_Install")
FONTS = {  # as the system archive names them: from Debian's fonts-nanum
    "NANUMGOTHIC.ttf": "/usr/share/fonts/truetype/nanum/NanumGothic.ttf",
    "NANUMGOTHICBOLD.ttf": "/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf",
    "NANUMGOTHICEXTRABOLD.ttf": "/usr/share/fonts/truetype/nanum/NanumGothicExtraBold.ttf",
}
# Per program: archive, updater, main program, a control in the program folder or None.
PROGRAMS = [
    ("zorn_ERP10.Zip", "zorn_Update10.EXE", "zorn_ERP10.EXE", None),
    ("zorn_Pos10.ZIp", "zorn_Update10.EXE", "zorn_POS10.EXE", None),
    ("zorn_Scm10.ZIp", "zorn_Update10.EXE", "zorn_SCM10.EXE", None),
    ("zorn_Cti10.ZIp", "zorn_CtiUpdate.EXE", "zorn_Cti10.exe", "Phone/ZornPhone.ocx"),
    ("zorn_Ets9.Zip", "zorn_EtsUpdate.EXE", "zorn_Ets9.exe", "ZornEts.OCX"),
]
SYSTEM_CONTROL = "Controls/Grid/ZornGrid.Ocx"
RUNTIME = "ZornRuntime.dll"  # at the top of Modules, where the controls import it from
WORDS = ("매출 출고 입고 재고 생산 자재 거래처 품목 단가 수량 금액 부가세 합계 전표 "
         "sales stock order invoice customer item price amount total ledger report").split()


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def text_block(rng, size):
    """Report-like text that compresses about as well as the suite's own files."""
    lines = []
    total = 0
    while total < size:
        line = "\t".join(rng.choice(WORDS) + str(rng.randrange(100000)) for _ in range(8)) + "\r\n"
        lines.append(line)
        total += len(line.encode("utf-8"))
    return "".join(lines).encode("utf-8")[:size]


def payload(stage, rng, megabytes):
    """Many small files and a few large ones, together about megabytes MB."""
    budget = megabytes * 1024 * 1024
    base = text_block(rng, 256 * 1024)
    large = budget * 3 // 5
    for i in range(3):  # large: half text, half incompressible
        size = large // 3
        text = b"".join(base[rng.randrange(0, 4096):][:60000] for _ in range(size // 2 // 60000 + 1))
        data = text[:size // 2] + rng.randbytes(size - size // 2)
        write(os.path.join(stage, "Lib", f"zorn_Core{i + 1}.dat"), data)
    small = budget - large
    i = 0
    while small > 0:
        size = min(small, rng.randrange(2 * 1024, 48 * 1024))
        start = rng.randrange(0, len(base) - size) if size < len(base) else 0
        folder = ("Reports", "Forms", "Images", "Data")[i % 4]
        write(os.path.join(stage, folder, f"{folder[:3].upper()}{i:04d}.dat"),
              base[start:start + size])
        small -= size
        i += 1


def zip_folder(stage, archive):
    """A real archive made by Info-ZIP zip, entries relative to the stage folder."""
    if os.path.exists(archive):
        os.remove(archive)
    subprocess.run(["zip", "-q", "-r", "-X", "-6", archive, "."], cwd=stage, check=True)


def build(bin_dir, root, payload_mb):
    updater = os.path.join(bin_dir, "demoupdater.exe")
    control = os.path.join(bin_dir, "democontrol_runtime.dll")
    runtime = open(os.path.join(bin_dir, "runtime", RUNTIME), "rb").read()
    library = os.path.join(bin_dir, "ziplib190.dll")
    folder = os.path.join(root, INSTALL_DIR)
    os.makedirs(folder, exist_ok=True)
    shutil.copy(library, os.path.join(folder, "ZipLib190.dll"))
    rng = random.Random(20261216)
    with tempfile.TemporaryDirectory(prefix="zorn-site-") as work:
        stage = os.path.join(work, "system")
        for name, source in FONTS.items():
            write(os.path.join(stage, name), open(source, "rb").read())
        write(os.path.join(stage, SYSTEM_CONTROL), open(control, "rb").read())
        write(os.path.join(stage, RUNTIME), runtime)
        write(os.path.join(stage, "zorn_Common.ini"), b"[COMMON]\r\nVERSION=10.0\r\n")
        zip_folder(stage, os.path.join(folder, "zorn_System10.Zip"))

        stage = os.path.join(work, "odac")
        for name in ("oci.dat", "oraociei.dat", "tnsnames.ora"):
            write(os.path.join(stage, "Odac", name), text_block(rng, 16 * 1024))
        zip_folder(stage, os.path.join(folder, "zorn_Odac.Zip"))

        for archive, updater_name, main_exe, own_control in PROGRAMS:
            stage = os.path.join(work, archive)
            program = open(updater, "rb").read()
            write(os.path.join(stage, updater_name), program)
            write(os.path.join(stage, main_exe), program)
            if own_control:
                write(os.path.join(stage, own_control), open(control, "rb").read())
            if archive == "zorn_Ets9.Zip":
                write(os.path.join(stage, "Modules", RUNTIME), runtime)
            payload(stage, rng, payload_mb)
            zip_folder(stage, os.path.join(folder, archive))
    return folder


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", required=True, help="the Windows build's bin folder")
    parser.add_argument("--root", required=True, help="the FTP server's root folder")
    parser.add_argument("--payload-mb", type=int, default=40, help="payload of each program archive")
    args = parser.parse_args()
    folder = build(args.bin, args.root, args.payload_mb)
    for name in sorted(os.listdir(folder)):
        print(f"{os.path.getsize(os.path.join(folder, name)):>12,}  {name}")


if __name__ == "__main__":
    main()
