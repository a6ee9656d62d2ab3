"""The 32-bit program as operators run it (build/win32, PE32), under Wine's own 32-bit loader
emulated by qemu-i386 (scripts/pe32-env, scripts/pe32-run), in a win32 prefix of its own:
silent installations with their exit codes and logs (the whole run: the login, the
downloads, the unpack, the fonts, the 32-bit demo controls registered, the updater and the
link), the 32-bit extractor against the native one on the extractor's test archives, and
entries whose sizes only a 32-bit process cannot hold.

The window is not among them yet: under the emulation the window's thread jumps to address 0
as soon as Wine's builtin DLLs load msimg32.dll for its first drawing after the focus moves
("Unhandled page fault on read access to 00000000 at address 00000000"), and the window
stops answering the driver. A connection to the file server over TLS ends the same way when
Schannel first starts TLS; the demo site here is served in plain FTP.

The harness runs with ZORN_PE32 set (tests/e2e/CMakeLists.txt): every program it starts, the
GUI driver and the registry helpers included, is the 32-bit build's, in the win32 prefix. The
64-bit build keeps the whole suite; these are the cases where the two builds can differ
(calling conventions, structure sizes, pointers and sizes cut to 32 bits, the 2 GiB address
space, the registry and file-system views of a 32-bit process)."""
import os
import shutil
import struct
import subprocess
import tempfile
import unittest
import zlib

from tests.e2e.harness import BIN, BUILD, DRIVE_C, PE32, ROOT, SilentInstaller, wine
from tests.e2e.install_test import ETS, InstallTestCase
from tests.e2e.login_test import SCRAMBLE_KEY

PE32_ENV = os.path.join(ROOT, "scripts", "pe32-env-vars")
NATIVE_ZIPX = os.path.join(ROOT, "build", "native", "tools", "zip", "zipx")
ZIPX = os.path.join(BUILD, "tools", "zip", "zipx.exe")
MAKE_FIXTURES = os.path.join(ROOT, "tests", "zip", "make_fixtures.py")
IMAGE_FILE_MACHINE_I386 = 0x014C


def pe_machine(path):
    """The machine field of a PE file's COFF header."""
    with open(path, "rb") as f:
        data = f.read(4096)
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    assert data[pe:pe + 4] == b"PE\0\0", path
    return struct.unpack_from("<H", data, pe + 4)[0]


def pe32_shell(command):
    subprocess.run(["bash", "-c", f'source "{PE32_ENV}" && {command}'], check=True, timeout=900,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def setUpModule():
    if not PE32:
        raise RuntimeError("the PE32 cases run with ZORN_PE32 set (tests/e2e/CMakeLists.txt)")
    programs = [os.path.join(BIN, name) for name in
                ("zorn_Install.exe", "guidriver.exe", "democontrol.dll")] + [ZIPX]
    for program in programs:
        if pe_machine(program) != IMAGE_FILE_MACHINE_I386:
            raise RuntimeError(f"{program} of {BIN} is not a 32-bit program")
    # The win32 prefix's persistent wineserver and services, started once for the module.
    pe32_shell("zorn_pe32_start")


def tearDownModule():
    pe32_shell("zorn_wine_stop")


class SilentInstallation(InstallTestCase):
    def silent(self):
        installer = SilentInstaller({"CustInfoBase": self.service.base,
                                     "ScrambleKey": SCRAMBLE_KEY})
        self.addCleanup(installer.remove)
        return installer

    def test_silent_installations_with_exit_code_and_log(self):
        cases = [  # program, password, exit code, the log's last line's end
            (ETS, "Demo1234", 0, "exit 0: installed: ETS installed"),
            (ETS, "Wrong999", 1326, "exit 1326: "),
        ]
        for program, password, code, last in cases:
            with self.subTest(code=code):
                i = self.silent()
                self.assertEqual(i.run("/SILENT", "/USER=DEMO", "/PROGRAM=ETS",
                                       password=password), (code, []), i.log_text())
                lines = i.log_text().rstrip("\r\n").splitlines()
                self.assertIn(last, lines[-1])
                self.assertIn("  mode: silent", i.log_text())
                self.assertNotIn(password, i.log_text())
                if code == 0:
                    self.assert_installed(program, i.folder)


def tree(folder):
    """Every file and folder under folder: relative path -> bytes (None for a folder)."""
    found = {}
    for top, dirs, files in os.walk(folder):
        for name in dirs:
            found[os.path.relpath(os.path.join(top, name), folder)] = None
        for name in files:
            path = os.path.join(top, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder)] = f.read()
    return found


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


class Extractor(unittest.TestCase):
    """zipx.exe of the 32-bit build against the native zipx on the same archives."""

    @classmethod
    def setUpClass(cls):
        if not os.access(NATIVE_ZIPX, os.X_OK):
            raise RuntimeError(f"{NATIVE_ZIPX} is missing (scripts/test builds it first)")
        cls.dir = tempfile.mkdtemp(prefix="zorn-pe32-zip-", dir=DRIVE_C)
        cls.archives = os.path.join(cls.dir, "archives")
        subprocess.run(["/usr/bin/python3", MAKE_FIXTURES, cls.archives], check=True,
                       timeout=600, stdout=subprocess.DEVNULL)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def extract_both(self, archive):
        """(exit code, files) of the native zipx and of zipx.exe on the archive."""
        name = os.path.basename(archive)
        native = os.path.join(self.dir, "native", name)
        pe32 = os.path.join(self.dir, "pe32", name)
        os.makedirs(native)
        os.makedirs(pe32)
        mine = subprocess.run([NATIVE_ZIPX, "-q", archive, native], capture_output=True,
                              timeout=300, stdin=subprocess.DEVNULL)
        theirs = wine(ZIPX, "-q", windows_path(archive),
                      windows_path(pe32), timeout=300)
        return (mine.returncode, tree(native)), (theirs.returncode, tree(pe32)), theirs

    def test_same_files_as_the_native_extractor(self):
        # zip64_many.zip (tens of thousands of entries) is the directory's scale, not the
        # process's: it would take minutes of emulation for what the others show.
        archives = sorted(n for n in os.listdir(self.archives)
                          if n.endswith(".zip") and n != "zip64_many.zip")
        self.assertGreater(len(archives), 20)
        for name in archives:
            with self.subTest(archive=name):
                native, pe32, run = self.extract_both(os.path.join(self.archives, name))
                self.assertIn(pe32[0], (0, 1), run.stdout[-2000:] + run.stderr[-2000:])
                self.assertEqual(pe32[0], native[0], run.stdout[-2000:])
                self.assert_same_files(native[1], pe32[1])

    def assert_same_files(self, native, pe32):
        """The same files with the same bytes, names compared as Windows compares them:
        entries whose names differ only in letter case are one file there (the last one
        written), two on the native file system."""
        folded = {}
        for path, data in native.items():
            folded.setdefault(path.lower(), []).append(data)
        pe32_folded = {path.lower(): data for path, data in pe32.items()}
        self.assertEqual(len(pe32_folded), len(pe32))
        self.assertEqual(sorted(pe32_folded), sorted(folded))
        for path, candidates in folded.items():
            self.assertIn(pe32_folded[path], candidates, path)

    def test_entries_past_what_a_32_bit_size_holds_are_refused_never_a_crash(self):
        """Entries whose sizes differ from a small one only above bit 31 or 32: cut to a
        32-bit size_t they would be small, and a buffer made for them would be overrun."""
        data = b"sixteen bytes..!"
        deflated = zlib.compressobj(9, zlib.DEFLATED, -15)
        packed = deflated.compress(data) + deflated.flush()
        cases = [  # name, method, declared compressed size, declared size, stored bytes
            ("deflated_4g_plus_16.zip", 8, len(packed), (1 << 32) + len(data), packed),
            ("deflated_2g_plus_16.zip", 8, len(packed), (1 << 31) + len(data), packed),
            ("stored_4g_plus_16.zip", 0, (1 << 32) + len(data), (1 << 32) + len(data), data),
            ("stored_ffffffff.zip", 0, 0xFFFFFFFE, 0xFFFFFFFE, data),
        ]
        for name, method, csize, usize, stored in cases:
            with self.subTest(archive=name):
                path = os.path.join(self.dir, name)
                write_zip64(path, b"big.bin", method, zlib.crc32(data), csize, usize, stored)
                native, pe32, run = self.extract_both(path)
                self.assertIn(pe32[0], (0, 1), run.stdout[-2000:] + run.stderr[-2000:])
                self.assertEqual(pe32, native, run.stdout[-2000:])
                self.assertIn(b"result ", run.stdout)


def write_zip64(path, name, method, crc, csize, usize, stored):
    """One entry whose sizes are in its ZIP64 extra fields (local and central), followed by a
    ZIP64 end record and its locator, the way Info-ZIP writes an entry past 4 GiB."""
    def extra(with_offset):
        fields = struct.pack("<QQ", usize, csize) + (struct.pack("<Q", 0) if with_offset else b"")
        return struct.pack("<HH", 0x0001, len(fields)) + fields
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, 0, method, 0, 0x5021, crc,
                        0xFFFFFFFF, 0xFFFFFFFF, len(name), len(extra(False)))
    body = local + name + extra(False) + stored
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0x031E, 45, 0, method, 0, 0x5021,
                          crc, 0xFFFFFFFF, 0xFFFFFFFF, len(name), len(extra(True)), 0, 0, 0,
                          0o100644 << 16, 0xFFFFFFFF) + name + extra(True)
    eocd64 = struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, 1, 1, len(central),
                         len(body))
    locator = struct.pack("<IIQI", 0x07064B50, 0, len(body) + len(central), 1)
    eocd = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)
    with open(path, "wb") as f:
        f.write(body + central + eocd64 + locator + eocd)
