#!/usr/bin/env python3
"""Makes the ZIP archives the extractor's tests read, with the real tools (Info-ZIP zip,
Python's zipfile, 7z, bsdtar) where a tool can express the case, and with a few lines of
record writing where none can (names in a code page with chosen flags and extra fields).

usage: make_fixtures.py OUTDIR
"""
import base64
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

OUT = os.path.abspath(sys.argv[1])
CP949_NAME = "설치.txt".encode("cp949")      # b'\xbc\xb3\xc4\xa1.txt'
FIXED_TIME = (2020, 5, 17, 10, 30, 0)


MANY_FILES = 700
MANY_DAMAGED = ("d0/f010.txt", "d6/f650.txt")


def run(*args, cwd=None, env=None):
    e = dict(os.environ, LC_ALL="C.UTF-8")
    if env:
        e.update(env)
    subprocess.run(args, cwd=cwd, env=e, check=True, stdout=subprocess.DEVNULL)


def out(name):
    return os.path.join(OUT, name)

def passes_check_byte(archive, password):
    """Whether a traditionally encrypted entry's header accepts the password."""
    with zipfile.ZipFile(archive) as z:
        for info in z.infolist():
            with open(archive, "rb") as f:
                f.seek(info.header_offset)
                local = f.read(30)
                name_len, extra_len = struct.unpack("<HH", local[26:30])
                f.seek(info.header_offset + 30 + name_len + extra_len)
                header = f.read(12)
            decrypt = zipfile._ZipDecrypter(password)
            plain = decrypt(header)
            check = (info._raw_time >> 8) & 0xFF if info.flag_bits & 0x8 else info.CRC >> 24
            if plain[11] == check:
                return True
    return False



def make_tree(root):
    """A small tree: files with and without an extension, nested folders."""
    files = {
        "a.txt": b"alpha\n" * 10,
        "readme": b"no extension\n",
        "dir/b.txt": b"bravo\n" * 100,
        "dir/sub/c.dat": bytes(range(256)) * 4,
        "dir/sub/d.TXT": b"delta",
    }
    for rel, data in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    os.makedirs(os.path.join(root, "empty"), exist_ok=True)
    return files


# ---- raw record writing, for the name-encoding cases -------------------------------------

def dos_time(t=FIXED_TIME):
    y, mo, d, h, mi, s = t
    return ((y - 1980) << 25) | (mo << 21) | (d << 16) | (h << 11) | (mi << 5) | (s // 2)


def raw_zip(path, entries, comment=b""):
    """entries: dicts with name (bytes), data, and optional flag, made_by, extra, time (MS-DOS
    date-time), crc (a wrong one), method (8: data is a raw deflate stream) and usize (its
    unpacked size)."""
    body = b""
    central = b""
    for e in entries:
        data = e.get("data", b"")
        crc = e.get("crc", zlib.crc32(data))
        flag = e.get("flag", 0)
        extra = e.get("extra", b"")
        name = e["name"]
        offset = len(body)
        dt = e.get("time", dos_time())
        method = e.get("method", 0)
        usize = e.get("usize", len(data))
        body += struct.pack("<IHHHIIIIHH", 0x04034B50, 20, flag, method, dt, crc, len(data),
                            usize, len(name), len(extra)) + name + extra + data
        central += struct.pack("<IHHHHIIIIHHHHHII", 0x02014B50, e.get("made_by", 0x031E), 20,
                               flag, method, dt, crc, len(data), usize, len(name), len(extra), 0,
                               0, 0, e.get("attr", 0o100644 << 16), offset) + name + extra
    eoc = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(central),
                      len(body), len(comment)) + comment
    with open(path, "wb") as f:
        f.write(body + central + eoc)


def upath_field(raw_name, utf8_text, crc=None):
    data = struct.pack("<BI", 1, zlib.crc32(raw_name) if crc is None else crc) + utf8_text
    return struct.pack("<HH", 0x7075, len(data)) + data


# ---- the archives ---------------------------------------------------------------------------

def directory_cases(tmp):
    tree = os.path.join(tmp, "tree")
    make_tree(tree)
    run("zip", "-qr", "-X", out("basic.zip"), "a.txt", "readme", "dir", "empty", cwd=tree)

    with zipfile.ZipFile(out("eoc_only.zip"), "w"):
        pass
    with open(out("not_a_zip.zip"), "wb") as f:
        f.write(b"This is a text file, not an archive.\n" * 20)

    for name, extra in (("comment_max.zip", b""), ("comment_max_plus1.zip", b"!")):
        with zipfile.ZipFile(out(name), "w") as z:
            z.writestr("x.txt", b"x")
            z.comment = b"C" * 65535
        with open(out(name), "ab") as f:
            f.write(extra)

    shutil.copy(out("basic.zip"), out("trailing.zip"))
    with open(out("trailing.zip"), "ab") as f:
        f.write(b"TRAILING-BYTES" * 3)

    # A comment length larger than the bytes present: cut to what is there, no warning.
    with zipfile.ZipFile(out("comment_cut.zip"), "w") as z:
        z.writestr("x.txt", b"x")
        z.comment = b"0123456789"
    with open(out("comment_cut.zip"), "r+b") as f:
        f.truncate(os.path.getsize(out("comment_cut.zip")) - 4)

    # A program in front whose offsets were adjusted (zip -A), and one whose were not.
    stub = b"MZ" + bytes(range(256)) * 8
    with open(out("sfx.zip"), "wb") as f:
        f.write(stub + open(out("basic.zip"), "rb").read())
    run("zip", "-qA", out("sfx.zip"))
    with open(out("prefixed.zip"), "wb") as f:
        f.write(b"P" * 1000 + open(out("basic.zip"), "rb").read())

    # ZIP64: more than 65,535 entries.
    with zipfile.ZipFile(out("zip64_many.zip"), "w", zipfile.ZIP_STORED) as z:
        for i in range(66000):
            z.writestr(zipfile.ZipInfo(f"n/{i:05d}", FIXED_TIME), b"")

    # A central directory cut short inside the name of its third record, with an end record
    # that matches the cut directory: the first two records load.
    with zipfile.ZipFile(out("three.zip"), "w") as z:
        for n in ("one.txt", "two.txt", "three-has-a-name-longer-than-the-end-record.txt"):
            z.writestr(zipfile.ZipInfo(n, FIXED_TIME), n.encode())
    data = open(out("three.zip"), "rb").read()
    eoc = data.rindex(b"PK\x05\x06")
    cd_size, cd_offset = struct.unpack("<II", data[eoc + 12:eoc + 20])
    records = [i for i in range(cd_offset, eoc) if data[i:i + 4] == b"PK\x01\x02"]
    cut = records[2] + 46 + 5
    new_eoc = data[eoc:eoc + 12] + struct.pack("<II", cut - cd_offset, cd_offset) + b"\0\0"
    with open(out("truncated_cd.zip"), "wb") as f:
        f.write(data[:cut] + new_eoc)
    os.remove(out("three.zip"))

    # Found by the fuzzer: a ZIP64 end record whose directory size and offset lie near the
    # 64-bit limit, far past the end of the archive.
    with open(out("fuzz_zip64_far.zip"), "wb") as f:
        f.write(base64.b64decode(
            "UEsDBC0AAAAIACR4kF1Om1Yt//////////8BABQALQEAEAB4BQAAAAAAABwAAAAAAAAAKy4pSk3MTU1RSEks"
            "SeQqHuWN8kZ5o7xRHo15AFBLAQIeAy0AAAAIACh4kF1Om1YtHAgAAHgEAAABAGAAAAAAAAEAAACAEQAAAAAt"
            "UEsGBiwAAAAAAADDAB4DLQAAAAAAAAAAAAEIAAAAAAAAAQAAALH///////+vdDlleGNlcHRpb24AUEsGBwAA"
            "AAB+AAAAAAAAAAEAAABQSwUGAP////////////////////////////8A////fwEALwAAAE8AAAAAAA=="))

    # End records that do not fit the directory: an offset that misses it (the directory is
    # found where it ends at the end record) or lies past the end, counts above and below
    # the records present, and a gap before the end record (the stated offset still holds).
    data = open(out("basic.zip"), "rb").read()
    eoc = data.rindex(b"PK\x05\x06")
    count, cd_size, cd_offset = struct.unpack("<HII", data[eoc + 10:eoc + 20])

    def with_eoc(name, here=count, total=count, offset=cd_offset, gap=b""):
        record = data[eoc:eoc + 8] + struct.pack("<HHII", here, total, cd_size, offset)
        with open(out(name), "wb") as f:
            f.write(data[:eoc] + gap + record + data[eoc + 20:])

    with_eoc("cd_offset_wrong.zip", offset=cd_offset + 7)
    with_eoc("cd_offset_past.zip", offset=len(data) + 5000)
    with_eoc("count_more.zip", here=count + 3, total=count + 3)
    with_eoc("count_fewer.zip", here=2, total=2)
    with_eoc("count_here_more.zip", here=count + 1)
    with_eoc("cd_gap.zip", gap=b"GAP" * 5)


def name_cases(tmp):
    kr = os.path.join(tmp, "kr")
    os.makedirs(kr)
    with open(os.path.join(kr.encode(), CP949_NAME), "wb") as f:
        f.write(b"korean\n")
    # Info-ZIP zip stores the file system's bytes: code page 949, no UTF-8 flag, Unix host.
    run("zip", "-q", "-X", out("kr_cp949.zip"), CP949_NAME, cwd=kr, env={"LC_ALL": "C"})
    # bsdtar sets the UTF-8 flag on the same bytes, which are not UTF-8.
    run("bsdtar", "--format", "zip", "-cf", out("kr_badutf8.zip"), CP949_NAME, cwd=kr)
    # 7z writes the name in UTF-8 with the flag.
    utf = os.path.join(tmp, "utf")
    os.makedirs(utf)
    with open(os.path.join(utf, "설치.txt"), "wb") as f:
        f.write(b"korean\n")
    run("7z", "a", "-tzip", out("kr_utf8.zip"), "설치.txt", cwd=utf)
    # Unicode path fields (matching and stale) and an MS-DOS host.
    uni = "유니코드.txt".encode()
    raw_zip(out("kr_upath.zip"), [{"name": b"old_name.txt", "extra": upath_field(b"old_name.txt", uni)}])
    raw_zip(out("kr_upath_stale.zip"),
            [{"name": b"old_name.txt", "extra": upath_field(b"old_name.txt", uni, crc=0x12345678)}])
    raw_zip(out("kr_dos.zip"), [{"name": CP949_NAME, "made_by": 0x0014}])

    with zipfile.ZipFile(out("dups.zip"), "w") as z:
        import warnings
        warnings.simplefilter("ignore")
        z.writestr(zipfile.ZipInfo("same.txt", FIXED_TIME), b"first")
        z.writestr(zipfile.ZipInfo("other.txt", FIXED_TIME), b"other")
        z.writestr(zipfile.ZipInfo("SAME.TXT", FIXED_TIME), b"second")


# ---- overlapping entries --------------------------------------------------------------

def local_header(name, crc, csize, usize, method=8):
    return struct.pack("<IHHHIIIIHH", 0x04034B50, 20, 0, method, dos_time(), crc, csize, usize,
                       len(name), 0) + name


def central_header(name, crc, csize, usize, offset, method=8):
    return struct.pack("<IHHHHIIIIHHHHHII", 0x02014B50, 0x031E, 20, 0, method, dos_time(), crc,
                       csize, usize, len(name), 0, 0, 0, 0, 0o100644 << 16, offset) + name


def overlap_cases():
    """A few hundred entries that share one deflated block (the overlapping construction of
    the non-recursive ZIP bombs): each entry's data quotes the next entry's local header in
    a stored deflate block and then runs on into that entry's data; the last one is the
    block itself. Then an archive with a well-formed entry before it whose local header and
    data hide in the archive comment, past the central directory."""
    n = 300
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    kernel = c.compress(b"K" * 20000) + c.flush()
    names = [b"bomb%03d.txt" % i for i in range(n)]
    headers, data, sizes = [b""] * n, [b""] * n, [None] * n
    for i in range(n - 1, -1, -1):
        if i == n - 1:
            data[i] = kernel
        else:
            quoted = headers[i + 1]
            data[i] = b"\x00" + struct.pack("<HH", len(quoted), len(quoted) ^ 0xFFFF) + quoted \
                + data[i + 1]
        content = zlib.decompress(data[i], -15)
        sizes[i] = (zlib.crc32(content), len(data[i]), len(content))
        headers[i] = local_header(names[i], *sizes[i])
    body = headers[0] + data[0]
    central = b""
    offset = 0
    for i in range(n):
        central += central_header(names[i], *sizes[i], offset)
        offset += len(headers[i]) + 5  # the next header follows its stored-block header
    eoc = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, n, n, len(central), len(body), 0)
    with open(out("overlap.zip"), "wb") as f:
        f.write(body + central + eoc)

    first = b"first.txt"
    first_data = b"first entry\n" * 10
    hidden = b"hidden.txt"
    hidden_data = b"hidden in the comment\n"
    body = local_header(first, zlib.crc32(first_data), len(first_data), len(first_data), 0) \
        + first_data
    central = central_header(first, zlib.crc32(first_data), len(first_data), len(first_data), 0,
                             0)
    comment_at = len(body) + 2 * 46 + len(first) + len(hidden) + 22
    central += central_header(hidden, zlib.crc32(hidden_data), len(hidden_data),
                              len(hidden_data), comment_at, 0)
    comment = local_header(hidden, zlib.crc32(hidden_data), len(hidden_data), len(hidden_data),
                           0) + hidden_data
    eoc = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 2, 2, len(central), len(body), len(comment))
    with open(out("past_directory.zip"), "wb") as f:
        f.write(body + central + eoc + comment)


# ---- decoding both ways ----------------------------------------------------------------

def decode_cases(tmp):
    """Entries on either side of the tests' bound of inflating in one call (64 KiB), by Info-ZIP
    zip and (encrypted) 7-Zip; and deflated entries damaged in ways that the one-call decoder
    and the streamed one could tell apart: a wrong CRC, a stream cut short, no bytes at all."""
    ways = os.path.join(tmp, "ways")
    os.makedirs(ways)
    files = {
        "small.txt": b"".join(b"small entry line %05d\n" % i for i in range(1000)),   # 23 KB
        "large.txt": b"".join(b"large entry line %06d\n" % i for i in range(20000)),  # 480 KB
        "random.bin": os.urandom(30000),  # does not deflate: zip stores it
    }
    for name, data in files.items():
        with open(os.path.join(ways, name), "wb") as f:
            f.write(data)
        os.utime(os.path.join(ways, name), (EXTRACT_TIME, EXTRACT_TIME))
    run("zip", "-q", "-X", out("ways.zip"), *files, cwd=ways)
    # Info-ZIP zip follows every encrypted entry with a data descriptor; 7-Zip gives the sizes
    # in the local header.
    run("7z", "a", "-tzip", "-psecret", "-mem=ZipCrypto", out("ways_enc.zip"), "small.txt",
        "large.txt", cwd=ways)

    content = b"two.txt " * 400
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    stream = c.compress(content) + c.flush()
    entries = lambda two: [{"name": b"one.txt", "data": b"one.txt " * 400},
                           dict(two, name=b"two.txt", method=8, usize=len(content)),
                           {"name": b"three.txt", "data": b"three.txt " * 400}]
    raw_zip(out("crc_deflated.zip"), entries({"data": stream, "crc": zlib.crc32(content) ^ 1}))
    raw_zip(out("cut_deflate.zip"), entries({"data": stream[:len(stream) // 2],
                                             "crc": zlib.crc32(content)}))
    # Deflated, but without a single stored byte (found by the fuzzer): an empty file.
    raw_zip(out("deflated_no_bytes.zip"), entries({"data": b"", "usize": 0}))


# ---- extraction cases -------------------------------------------------------------------

EXTRACT_TIME = 1614834368  # 2021-03-04 05:06:08 UTC: an even second, as MS-DOS times are


def make_extract_tree(root):
    files = {
        "text.txt": b"A line of text that deflates well.\n" * 200,
        "random.bin": os.urandom(20000),  # does not deflate: zip stores it
        "empty.txt": b"",
        "ro.txt": b"read-only\n",
        "noext": b"no extension",
        "folder/nested/deep.txt": b"deep\n" * 50,
    }
    for rel, data in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    os.makedirs(os.path.join(root, "emptyfolder"))
    os.chmod(os.path.join(root, "ro.txt"), 0o444)
    for dirpath, dirs, names in os.walk(root):
        for n in names + dirs:
            os.utime(os.path.join(dirpath, n), (EXTRACT_TIME, EXTRACT_TIME))


class Unseekable:
    """A write-only stream without seek, so that zipfile writes data descriptors."""

    def __init__(self, f):
        self.f = f

    def write(self, b):
        return self.f.write(b)

    def flush(self):
        self.f.flush()


def patch_u32(data, offset, value):
    return data[:offset] + struct.pack("<I", value) + data[offset + 4:]


def local_data_offset(data, info):
    name_len, extra_len = struct.unpack("<HH", data[info.header_offset + 26:info.header_offset + 30])
    return info.header_offset + 30 + name_len + extra_len


PATH_CASES = [
    b"ok/name.txt", b"a/../b.txt", b"a/../../b.txt", b"../up.txt", b"/abs.txt", b"\\abs2.txt",
    b"C:/drive.txt", b"C:drive2.txt", b"a<b.txt", b"a|b.txt", b"dot./x.txt", b"space /x.txt",
    b"con.txt", b"COM1", b"lpt9.log", b"nul", b"COM0", b"CONSOLE", b"a:b.txt",
    b"//server/share/x.txt", b"dir/./y.txt", b"./z.txt", b"x/*.txt", b"ctl\x01.txt",
]


def extract_cases(tmp):
    tree = os.path.join(tmp, "etree")
    make_extract_tree(tree)
    entries = ["text.txt", "random.bin", "empty.txt", "ro.txt", "noext", "folder", "emptyfolder"]
    run("zip", "-qr", "-X", out("deflated.zip"), *entries, cwd=tree)
    run("zip", "-qr", "-X", "-0", out("stored.zip"), *entries, cwd=tree)
    run("zip", "-qr", "-X", "-fz", out("zip64.zip"), *entries, cwd=tree)
    # zip draws each entry's encryption header at random: made again until no header lets the
    # passwords the tests call wrong ("" and "wrong") pass its check byte (1 in 256 an entry).
    while True:
        if os.path.exists(out("encrypted.zip")):
            os.remove(out("encrypted.zip"))
        run("zip", "-qr", "-X", "-P", "secret", out("encrypted.zip"), "text.txt", "random.bin",
            "noext", cwd=tree)
        if not any(passes_check_byte(out("encrypted.zip"), pwd) for pwd in (b"", b"wrong")):
            break
    # Streamed output: every entry followed by a data descriptor (and ZIP64 local fields).
    with open(out("stream_dd.zip"), "wb") as f:
        subprocess.run(["zip", "-q", "-", "-"], input=b"streamed data\n" * 100, stdout=f,
                       check=True)
    with open(out("enc_dd.zip"), "wb") as f:
        subprocess.run(["zip", "-q", "-P", "secret", "-", "-"], input=b"secret data\n" * 100,
                       stdout=f, check=True)
    with open(out("dd.zip"), "wb") as raw:
        with zipfile.ZipFile(Unseekable(raw), "w", zipfile.ZIP_DEFLATED) as z:
            for name in ("dd1.txt", "sub/dd2.txt"):
                info = zipfile.ZipInfo(name, FIXED_TIME)
                info.compress_type = zipfile.ZIP_DEFLATED
                z.writestr(info, name.encode() * 300)

    # Damaged data: a flipped byte in the second of three entries (CRC), a corrupt deflate
    # stream in the second, and an entry longer than its recorded size.
    def three(path, method):
        with zipfile.ZipFile(path, "w", method) as z:
            for n in ("one.txt", "two.txt", "three.txt"):
                info = zipfile.ZipInfo(n, FIXED_TIME)
                info.compress_type = method
                z.writestr(info, (n + " ").encode() * 400)
        data = open(path, "rb").read()
        return data, zipfile.ZipFile(path).getinfo("two.txt")

    data, info = three(out("crc_flip.zip"), zipfile.ZIP_STORED)
    pos = local_data_offset(data, info) + 10
    with open(out("crc_flip.zip"), "wb") as f:
        f.write(data[:pos] + bytes([data[pos] ^ 0x55]) + data[pos + 1:])
    data, info = three(out("bad_deflate.zip"), zipfile.ZIP_DEFLATED)
    pos = local_data_offset(data, info)
    with open(out("bad_deflate.zip"), "wb") as f:
        f.write(data[:pos] + b"\x07" + data[pos + 1:])  # block type 3 does not exist
    data, info = three(out("too_long.zip"), zipfile.ZIP_DEFLATED)
    i = data.find(b"PK\x01\x02")
    while i >= 0:
        if data[i + 46:i + 46 + 7] == b"two.txt":
            data = patch_u32(data, i + 24, 100)  # uncompressed size in the central record
        i = data.find(b"PK\x01\x02", i + 4)
    data = patch_u32(data, info.header_offset + 22, 100)
    with open(out("too_long.zip"), "wb") as f:
        f.write(data)

    overlap_cases()

    # For a volume of 1 MiB: 2 MiB that do not fit, and 580 KiB that do until another
    # program fills the volume.
    with zipfile.ZipFile(out("two_mib.zip"), "w", zipfile.ZIP_DEFLATED) as z:
        for n in ("one.bin", "two.bin"):
            z.writestr(zipfile.ZipInfo(n, FIXED_TIME), bytes(1024 * 1024), zipfile.ZIP_DEFLATED)
    with zipfile.ZipFile(out("fits.zip"), "w", zipfile.ZIP_DEFLATED) as z:
        for n, size in (("first.txt", 20 * 1024), ("second.bin", 512 * 1024),
                        ("third.txt", 20 * 1024)):
            z.writestr(zipfile.ZipInfo(n, FIXED_TIME), b"s" * size, zipfile.ZIP_DEFLATED)

    # An entry large enough to be written by the background writer (4 MiB and more).
    with zipfile.ZipFile(out("big.zip"), "w", zipfile.ZIP_DEFLATED) as z:
        lines = b"".join(b"line %07d of a large entry\n" % i for i in range(240000))
        z.writestr(zipfile.ZipInfo("big.txt", FIXED_TIME), lines, zipfile.ZIP_DEFLATED)
        z.writestr(zipfile.ZipInfo("after.txt", FIXED_TIME), b"after", zipfile.ZIP_DEFLATED)
    data = open(out("big.zip"), "rb").read()
    i = data.find(b"PK\x01\x02")
    with open(out("big_badcrc.zip"), "wb") as f:  # the central CRC of big.txt is wrong
        f.write(data[:i + 16] + bytes([data[i + 16] ^ 0xFF]) + data[i + 17:])
    with zipfile.ZipFile(out("samename.zip"), "w") as z:
        z.writestr(zipfile.ZipInfo("a/x.txt", FIXED_TIME), b"from a")
        z.writestr(zipfile.ZipInfo("b/x.txt", FIXED_TIME), b"from b")
    raw_zip(out("paths.zip"), [{"name": n, "data": n} for n in PATH_CASES])
    long_name = b"L" * 100 + b"/" + b"M" * 100 + b"/" + b"N" * 80 + b".txt"
    raw_zip(out("longname.zip"), [{"name": long_name, "data": b"long path"}])
    raw_zip(out("longname_badcrc.zip"), [{"name": long_name, "data": b"long path", "crc": 1}])
    # An entry dated in month 15: written whole, but its time cannot be set (a warning).
    raw_zip(out("bad_time.zip"), [{"name": b"when.txt", "data": b"written whole",
                                   "time": dos_time((2020, 15, 1, 0, 0, 0))},
                                  {"name": b"after.txt", "data": b"after"}])

    # Updates with Info-ZIP zip: the installed version, and a newer one whose second entry
    # is damaged in the archive (a flipped byte of its deflated data: a CRC or inflate error).
    upd = os.path.join(tmp, "update")
    os.makedirs(upd)
    for version, name in ((b"old", "update_old.zip"), (b"new", "update_new.zip")):
        for n in ("one.txt", "two.txt", "three.txt"):
            with open(os.path.join(upd, n), "wb") as f:
                f.write(b"%s version of %s\n" % (version, n.encode()) * 300)
        run("zip", "-q", "-X", out(name), "one.txt", "two.txt", "three.txt", cwd=upd)
    data = open(out("update_new.zip"), "rb").read()
    info = zipfile.ZipFile(out("update_new.zip")).getinfo("two.txt")
    pos = local_data_offset(data, info) + info.compress_size // 2
    with open(out("update_damaged.zip"), "wb") as f:
        f.write(data[:pos] + bytes([data[pos] ^ 0x55]) + data[pos + 1:])
    # The same with many files, more than the groups in which written files take their
    # place: damaged entries (a CRC that does not match their data, recorded in both
    # headers) in the first group and in a later one.
    many = os.path.join(tmp, "update-many")
    names = ["d%d/f%03d.txt" % (i // 100, i) for i in range(MANY_FILES)]
    for version, name in ((b"old", "update_many_old.zip"), (b"new", "update_many_new.zip")):
        for n in names:
            os.makedirs(os.path.join(many, os.path.dirname(n)), exist_ok=True)
            with open(os.path.join(many, n), "wb") as f:
                f.write(b"%s version of %s\n" % (version, n.encode()) * 20)
        run("zip", "-q", "-X", out(name), *names, cwd=many)
    data = bytearray(open(out("update_many_new.zip"), "rb").read())
    with zipfile.ZipFile(out("update_many_new.zip")) as z:
        central = struct.unpack("<I", data[-6:-2])[0]  # no comment: the end record is last
        for info in z.infolist():
            if info.filename in MANY_DAMAGED:
                data[info.header_offset + 14] ^= 0x55
                data[central + 16] ^= 0x55
            central += 46 + len(info.filename.encode()) + len(info.extra) + len(info.comment)
    with open(out("update_many_damaged.zip"), "wb") as f:
        f.write(data)
    os.remove(out("update_many_new.zip"))
    # A large entry (stopped in the middle), by Info-ZIP zip.
    with open(os.path.join(upd, "large.bin"), "wb") as f:
        f.write(b"".join(b"large entry line %08d\n" % i for i in range(600000)))
    run("zip", "-q", "-X", out("large.zip"), "large.bin", cwd=upd)

    decode_cases(tmp)

    # What Info-ZIP unzip makes of the archives the extraction is compared with.
    refs = {"deflated.zip": [], "stored.zip": [], "zip64.zip": [], "dd.zip": [],
            "stream_dd.zip": [], "kr_utf8.zip": [], "kr_cp949.zip": [],
            "basic.zip": [], "encrypted.zip": ["-P", "secret"], "big.zip": [],
            "ways.zip": [], "ways_enc.zip": ["-P", "secret"], "enc_dd.zip": ["-P", "secret"]}
    for name, opts in refs.items():
        dest = out("ref/" + name)
        os.makedirs(dest, exist_ok=True)
        subprocess.run(["unzip", "-q", "-o", *opts, out(name), "-d", dest], check=True,
                       stdout=subprocess.DEVNULL)
    # This unzip writes code page 949 names as their bytes; the reference holds them as the
    # system would name them (UTF-8 here, Unicode under Windows).
    kr = out("ref/kr_cp949.zip").encode()
    for entry in os.listdir(kr):
        os.rename(os.path.join(kr, entry), os.path.join(kr, entry.decode("cp949").encode()))


def fuzz_findings():
    """Inputs the fuzzer found faults with, kept as they were found (also its seeds)."""
    seeds = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "fuzz", "seeds",
                         "zip")
    for name in os.listdir(seeds):
        shutil.copy(os.path.join(seeds, name), out(name))


def main():
    os.makedirs(OUT, exist_ok=True)
    tmp = tempfile.mkdtemp(prefix="zipfix-")
    try:
        for f in os.listdir(OUT):
            if f.endswith(".zip"):
                os.remove(out(f))
        if os.path.isdir(out("ref")):
            subprocess.run(["chmod", "-R", "u+w", out("ref")], check=True)
            shutil.rmtree(out("ref"))
        directory_cases(tmp)
        name_cases(tmp)
        extract_cases(tmp)
        fuzz_findings()
    finally:
        shutil.rmtree(tmp)


if __name__ == "__main__":
    main()
