"""The installer under Wine, driven from outside through the GUI driver.

Each Installer runs its own copy of the program in a fresh folder (the program's folder
is where it keeps its downloads and reads its deployment file). The Wine prefix, the
display and the persistent Wine server come from the environment that scripts/test sets.
"""
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# ZORN_PE32 set: the 32-bit build (build/win32) in its win32 prefix, every program started
# through scripts/pe32-run (Wine's 32-bit loader under emulation), the GUI driver and the
# helpers being that build's too. Otherwise the 64-bit build under wine64.
PE32 = bool(os.environ.get("ZORN_PE32"))
BIN = os.environ.get("ZORN_BIN", os.path.join(ROOT, "build", "win32" if PE32 else "win64", "bin"))
BUILD = os.environ.get("ZORN_BUILD", os.path.dirname(BIN))
WINE_RUN = os.path.join(ROOT, "scripts", "pe32-run" if PE32 else "wine-run")
if PE32:  # scripts/pe32-run's prefix, whatever WINEPREFIX the 64-bit suite set
    WINEPREFIX = os.environ.get("ZORN_PE32_PREFIX", os.path.join(BUILD, "wineprefix"))
else:
    WINEPREFIX = os.environ.get("WINEPREFIX", os.path.join(BUILD, "wineprefix"))
DRIVE_C = os.path.join(WINEPREFIX, "drive_c")

# scripts/sign-release maps a folder's archives with zipmap: the native build's (scripts/test
# builds it first) rather than a build of its own.
NATIVE_ZIPMAP = os.path.join(ROOT, "build", "native", "tools", "zip", "zipmap")
if "ZORN_ZIPMAP" not in os.environ and os.access(NATIVE_ZIPMAP, os.X_OK):
    os.environ["ZORN_ZIPMAP"] = NATIVE_ZIPMAP


def snapshot(folder):
    """Every file under the folder with its bytes' digest: what "as it was" means."""
    files = {}
    for top, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(top, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, folder)] = hashlib.sha256(f.read()).hexdigest()
    return files


def unix_path(windows_path):
    """The file behind a C:\ path of the Wine prefix."""
    assert windows_path[:3].upper() == "C:\\", windows_path
    return os.path.join(DRIVE_C, *windows_path[3:].split("\\"))


class RegistryValue:
    """One value of the prefix's registry set for the time of a `with` block; what was there
    before (or nothing) is put back afterwards. Wine reads settings such as LogPixels and
    DllOverrides when a program starts."""

    def __init__(self, key, name, kind, data):
        self.key, self.name, self.kind, self.data = key, name, kind, str(data)
        self.old = None

    def _set(self, kind, data):
        wine("reg", "add", self.key, "/v", self.name, "/t", kind, "/d", data, "/f")

    def __enter__(self):
        query = wine("reg", "query", self.key, "/v", self.name)
        for line in query.stdout.decode("utf-8", "replace").splitlines():
            parts = line.split()
            if len(parts) >= 3 and parts[0] == self.name:
                self.old = (parts[1], parts[2] if parts[1] != "REG_DWORD" else str(int(parts[2], 16)))
        self._set(self.kind, self.data)
        return self

    def __exit__(self, *exc):
        if self.old:
            self._set(*self.old)
        else:
            wine("reg", "delete", self.key, "/v", self.name, "/f")


class DriverError(AssertionError):
    pass


def end_process(process, ask):
    """Asks a running process to end (ask()), waits 10 s, then kills it."""
    if process.poll() is not None:
        return
    ask()
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


# The second starts made since tests/e2e/run.py last took them (take_second_starts), one
# note each: run.py names the test that needed them, and scripts/test counts them.
_second_starts = []


def take_second_starts():
    """The notes of the second starts made since the last call."""
    notes = list(_second_starts)
    _second_starts.clear()
    return notes


def started_again(program, returncode):
    """Notes that a program is started once more because Wine ended it before it wrote
    anything."""
    note = f"{program} ended with {returncode} before writing anything; started again"
    print(f"harness: {note}", file=sys.stderr)
    _second_starts.append(note)


def never_started(program, returncode, stdout, stderr):
    """Whether a program that Wine ended before it started is to be started once more:
    nonzero, no output at all (once in a few hundred starts on a busy machine), as
    scripts/wine-test-run sees with test programs. The programs run this way say why they
    fail (every driver command prints its answer or its error, and the driver's run
    command prints a line before it starts the program), so such a process did nothing.
    The one rule for every program the harness starts; the installer's own output is its
    installation log (see ProgramRun)."""
    if returncode != 0 and not stdout and not stderr:
        started_again(program, returncode)
        return True
    return False


def wine(*args, cwd=None, timeout=60):
    """Runs a program in the prefix; returns the finished process."""
    for attempt in (1, 2):
        result = subprocess.run([WINE_RUN, *args], cwd=cwd, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=timeout)
        if attempt == 2 or not never_started(os.path.basename(args[0]), result.returncode,
                                             result.stdout, result.stderr):
            return result


DRIVER = os.path.join(BIN, "guidriver.exe")


def guidriver(*args, check=True):
    """Runs one GUI driver command; returns the JSON objects it printed."""
    for attempt in (1, 2):
        result = subprocess.run([WINE_RUN, DRIVER, *args],
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        if attempt == 2 or not never_started("guidriver", result.returncode, result.stdout,
                                             result.stderr):
            break
    lines = [json.loads(line) for line in result.stdout.decode("utf-8").splitlines() if line]
    if check and result.returncode != 0:
        raise DriverError(f"guidriver {' '.join(args)}: {lines}")
    return lines


def file_size(path):
    return os.path.getsize(path) if os.path.exists(path) else 0


class ProgramRun:
    """The installer started by the driver's run command and watched by it to its end: its
    process id (the driver's commands act on that process's window and boxes only), then
    its whole exit code and the visible windows it showed.

    A start is made once more only when Wine ended a program before it wrote anything:
    the driver, when it printed nothing (it prints a line before it starts the program);
    the installer, when it ended nonzero without adding to its installation log, which it
    opens before anything else. A program that wrote anything keeps its result."""

    def __init__(self, exe, args, log, cwd, env=None, timeout_ms=1800000):
        """exe: the program's Windows path; log: the unix path of the installation log the
        start writes (None: not known, and only the driver's start is judged)."""
        self.log = log
        self.timeout = timeout_ms / 1000 + 60
        self.command = [WINE_RUN, DRIVER, "run", str(timeout_ms), exe, *args]
        self.cwd, self.env = cwd, env
        for attempt in (1, 2):
            self._launch()
            if self.pid is None:  # the driver did not start the program
                stdout, stderr = self._finish()
                if attempt == 1 and never_started("guidriver run", self.process.returncode,
                                                  stdout, stderr):
                    continue
                raise DriverError(f"run: {stdout[-2000:]!r} {stderr[-2000:]!r}")
            if attempt == 1 and self._ended_before_writing():
                started_again(exe.rsplit("\\", 1)[-1], self.exit_code())
                continue
            return

    def _launch(self):
        self.log_size = file_size(self.log) if self.log else 0
        self.process = subprocess.Popen(self.command, cwd=self.cwd, env=self.env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)
        self.pid, self.lines, self.outcome = None, [], None
        for raw in self.process.stdout:  # {"starting": ...}, then {"pid": ...}
            self.lines.append(json.loads(raw))
            if "pid" in self.lines[-1]:
                self.pid = self.lines[-1]["pid"]
                return
            if "error" in self.lines[-1]:
                return

    def _ended_before_writing(self, timeout=60):
        """Whether the installer ended nonzero with nothing added to its log; waits until
        it wrote its log or ended."""
        if not self.log:
            return False
        deadline = time.time() + timeout
        while file_size(self.log) == self.log_size and time.time() < deadline:
            if self.ended(timeout=0.1):
                return (not isinstance(self.outcome, DriverError) and self.outcome[0] != 0
                        and file_size(self.log) == self.log_size)
        return False

    def _finish(self):
        try:
            stdout, stderr = self.process.communicate(timeout=self.timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            stdout, stderr = self.process.communicate()
        return stdout, stderr

    def ended(self, timeout=0):
        """Whether the run has ended (waiting up to timeout seconds); reads its outcome."""
        if self.outcome is not None:
            return True
        try:
            self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return False
        stdout, stderr = self._finish()
        lines = self.lines + [json.loads(l) for l in stdout.decode("utf-8").splitlines() if l]
        if lines and "exitCode" in lines[-1]:
            self.outcome = (lines[-1]["exitCode"],
                            [w for w in lines[-1]["windows"].split("|") if w])
        else:
            self.outcome = DriverError(f"run: {lines} {stderr[-2000:]!r}")
        return True

    def wait(self, timeout=None):
        """(exit code, visible windows) once the program has ended."""
        if not self.ended(timeout=self.timeout if timeout is None else timeout):
            self.stop()
            raise DriverError("the program did not end in time")
        if isinstance(self.outcome, DriverError):
            raise self.outcome
        return self.outcome

    def exit_code(self):
        """The ended program's whole exit code."""
        return self.wait(timeout=0)[0]

    def stop(self):
        """Ends the program if it still runs (the driver ends it), then the driver."""
        if self.process.poll() is None:
            if self.pid:
                guidriver("--pid", str(self.pid), "kill", check=False)
            end_process(self.process, ask=lambda: None)


class Installer:
    def __init__(self, deployment=None, args=(), log=False):
        """args: the command line of every start; log: the installation log goes to
        install.log in the program's folder (log_text) instead of the temporary folder."""
        if not os.environ.get("DISPLAY"):
            raise RuntimeError("the window tests need a display (scripts/test starts Xvfb)")
        # On drive C:, as on an operator's PC: the programs go to the installer's drive.
        os.makedirs(DRIVE_C, exist_ok=True)
        self.folder = tempfile.mkdtemp(prefix="setup-", dir=DRIVE_C)
        self.exe = os.path.join(self.folder, "zorn_Install.exe")
        self.log = os.path.join(self.folder, "install.log")
        self.win_exe = f"C:\\{os.path.basename(self.folder)}\\zorn_Install.exe"
        self.args = list(args) + ([f"/LOG=C:\\{os.path.basename(self.folder)}\\install.log"]
                                  if log else [])
        self.written_log = self.log if log else default_log()  # where a start writes first
        shutil.copy(os.path.join(BIN, "zorn_Install.exe"), self.exe)
        if deployment:
            with open(os.path.join(self.folder, "zorn_Deploy.ini"), "w", encoding="ascii") as f:
                f.write("[Deployment]\n")
                for key, value in deployment.items():
                    f.write(f"{key}={value}\n")
        self.run = None

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()

    def start(self, wait_window=True):
        """Starts the program (again, in the same folder, after it ended); waits for its window
        unless told not to (a box comes first)."""
        self.run = ProgramRun(self.win_exe, self.args, self.written_log, cwd=self.folder)
        if wait_window:
            self.driver("wait-window", "20000")

    def stop(self):
        if self.run and not self.run.ended():
            self.driver("close", check=False)
            if not self.exited(timeout=10):
                self.run.stop()
        shutil.rmtree(self.folder, ignore_errors=True)

    def exited(self, timeout=10):
        return self.run.ended(timeout=timeout)

    def exit_code(self, timeout=10):
        """The whole exit code of the program, once it has ended (within timeout seconds)."""
        return self.run.wait(timeout=timeout)[0]

    def driver(self, *args, check=True):
        """Runs one driver command on this installer's window and boxes; returns the JSON
        objects it printed."""
        return guidriver("--pid", str(self.run.pid), *args, check=check)

    # Shorthands for the commands the tests use most.
    def controls(self):
        return {c["name"]: c for c in self.driver("list")}

    def get(self, name):
        return self.driver("get", name)[0]

    def focused(self):
        return self.driver("focused")[0]["name"]

    def click(self, name):
        """A real click at the middle of the control; returns the name of the control that
        was under the pointer (a control on top of it, or the one asked for)."""
        return self.driver("click", name)[0]["clicked"]

    def keys(self, *keys):
        self.driver("key", *keys)

    def no_box(self, ms=500):
        self.driver("no-box", str(ms))

    def answer(self, button="OK", ms=20000):
        """Waits for a message box, presses the button; returns the box's caption, text, buttons."""
        return self.driver("press", button, str(ms))[0]

    def wait_closed(self, timeout=180):
        """Waits until the program ends, with exit code 0 (the window closed); a message box
        shown meanwhile fails the wait with its text, another exit code with the code."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.exited(timeout=1):
                if self.exit_code() != 0:
                    raise DriverError(f"the installer ended with {self.exit_code()}")
                return
            box = self.driver("wait-box", "500", check=False)
            if box and "text" in box[0]:
                raise DriverError(f"a message box while waiting for the end: {box[0]}")
        raise DriverError("the installer is still running")

    def log_text(self):
        """The installation log (started with log=True): every run's section."""
        with open(self.log, encoding="utf-8") as f:
            return f.read()

    def log_lines(self):
        """The activity log of the installer's current folder, newest line first."""
        path = os.path.join(self.folder, "Log.txt")
        if not os.path.exists(path):
            return []
        with open(path, "rb") as f:
            return f.read().decode("cp949").splitlines()

    def screenshot(self, name):
        folder = os.path.join(BUILD, "screenshots")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, name)
        time.sleep(0.5)  # let the last paint reach the screen
        subprocess.run(["import", "-window", "root", path], check=True, timeout=60)
        return path


class CustInfoService:
    """The demo customer-information service on a free port of 127.0.0.1."""

    FIXTURE = os.path.join(ROOT, "tools", "custinfo", "fixture.sh")

    def __init__(self, ftp_port=21, certificate=None):
        """With a Certificate, the service speaks https."""
        self.dir = tempfile.mkdtemp(prefix="zorn-custinfo-")
        tls = ["--tls-cert", certificate.pem, "--tls-key", certificate.key] if certificate else []
        subprocess.run([self.FIXTURE, "start", self.dir, "--var", f"ftp_port={ftp_port}", *tls],
                       check=True, timeout=60)
        with open(os.path.join(self.dir, "port")) as f:
            self.port = int(f.read().strip())
        self.base = f"{'https' if certificate else 'http'}://127.0.0.1:{self.port}"

    def requests(self):
        """The requests the service has answered, one dict each."""
        path = os.path.join(self.dir, "requests.log")
        if not os.path.exists(path):
            return []
        with open(path, encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.strip()]

    def stop(self):
        subprocess.run([self.FIXTURE, "stop", self.dir], check=False, timeout=60)
        shutil.rmtree(self.dir, ignore_errors=True)


SITE_BUILDER = os.path.join(ROOT, "tools", "demosite", "make_site.py")
FTP_SERVER = os.path.join(ROOT, "tools", "demosite", "ftp_server.py")
INSTALL_DIR = os.path.join("ftpdown", "ASP", "zorn_Install")


def build_demo_site(root, payload_mb=1):
    """The demo file server's content (tools/demosite/make_site.py) under root; returns the
    install folder that holds the library and the archives."""
    subprocess.run(["/usr/bin/python3", SITE_BUILDER, "--bin", BIN, "--root", root,
                    "--payload-mb", str(payload_mb)], check=True, timeout=600,
                   stdout=subprocess.DEVNULL)
    return os.path.join(root, INSTALL_DIR)


class DemoFileServer:
    """The demo customer's FTP server on a free port, serving root; the same port at every
    address. rate throttles each download (KiB/s, 0: none); send_buffer is each data
    connection's send buffer in bytes (0: the system's, which on loopback grows to megabytes:
    a server on a real link holds about the link's bandwidth-delay product)."""

    def __init__(self, root, rate=0, addresses=("127.0.0.1",), send_buffer=0):
        self.dir = tempfile.mkdtemp(prefix="zorn-ftp-")
        self.log = os.path.join(self.dir, "server.log")
        port_file = os.path.join(self.dir, "port")
        command = ["/usr/bin/python3", FTP_SERVER, "--root", root, "--port-file", port_file,
                   "--log", self.log, "--rate", str(rate), "--send-buffer", str(send_buffer)]
        for address in addresses:
            command += ["--address", address]
        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        start_new_session=True)
        for _ in range(100):
            if os.path.exists(port_file) and os.path.getsize(port_file) > 0:
                break
            time.sleep(0.1)
        else:
            self.stop()
            raise RuntimeError("the demo file server did not start")
        with open(port_file) as f:
            self.port = int(f.read().strip())

    def log_lines(self):
        with open(self.log, encoding="utf-8", errors="replace") as f:
            return f.read().splitlines()

    def retrieved(self):
        """Names of the files downloaded whole, in order."""
        names = []
        for line in self.log_lines():
            if " RETR " in line and "completed=1" in line:
                names.append(line.split(" RETR ", 1)[1].split(" completed=")[0].rsplit("/", 1)[-1])
        return names

    def login_addresses(self):
        return [line.rsplit(" on ", 1)[1] for line in self.log_lines()
                if " login " in line and " on " in line]

    def stop(self):
        end_process(self.process, ask=self.process.terminate)
        shutil.rmtree(self.dir, ignore_errors=True)


class DemoServices:
    """The demo customer's file server serving root (a demo site, or an empty folder) and the
    customer-information service whose records point at it. stop() also removes root."""

    def __init__(self, root, rate=0, addresses=("127.0.0.1",), send_buffer=0):
        self.root = root
        self.ftp = DemoFileServer(root, rate=rate, addresses=addresses, send_buffer=send_buffer)
        self.service = CustInfoService(ftp_port=self.ftp.port)

    def stop(self):
        self.service.stop()
        self.ftp.stop()
        shutil.rmtree(self.root, ignore_errors=True)


def registry_value(root, key, value):
    """A string value of the prefix's registry, or None when the key or the value is absent.
    Any other answer of the driver (it failed to run, or failed otherwise) fails the test."""
    lines = guidriver("regget", root, key, value, check=False)
    if lines and "data" in lines[0]:
        return lines[0]["data"]
    if lines and lines[0].get("error") in ("no such key", "no such value"):
        return None
    raise DriverError(f"regget {root} {key} {value}: {lines}")


def delete_registry(root, key, value=None):
    """Removes a value, or a key with everything under it; absent ones count as removed."""
    delete_registry_all([(root, key, value)])


def delete_registry_all(items):
    """delete_registry for each (root, key, value or None), in one start of the driver."""
    args = []
    for root, key, value in items:
        args += (["+"] if args else []) + [root, key] + ([] if value is None else [value])
    guidriver("regdel", *args)


def user_name():
    """The prefix user's name (its folder under C:\\users)."""
    users = os.path.join(DRIVE_C, "users")
    for name in sorted(os.listdir(users)):
        if name != "Public" and os.path.isdir(os.path.join(users, name, "Desktop")):
            return name
    raise RuntimeError("the prefix has no user Desktop folder")


def desktop_folder():
    """The prefix user's Desktop folder (a folder of the prefix, see scripts/wine-env) and
    its Windows path."""
    name = user_name()
    return (os.path.join(DRIVE_C, "users", name, "Desktop"), f"C:\\users\\{name}\\Desktop")


_temp_folder = []


def default_log():
    """The installation log of a start without /LOG: zorn_Install.log in the user's
    temporary folder (as the prefix's %TEMP% names it)."""
    if not _temp_folder:
        echo = wine("cmd", "/c", "echo %TEMP%")
        _temp_folder.append(unix_path(echo.stdout.decode("utf-8", "replace").strip()))
    return os.path.join(_temp_folder[0], "zorn_Install.log")


class Certificate:
    """A self-signed server certificate for 127.0.0.1, made with openssl in a folder of its
    own. trust() makes the prefix's machine root store trust it until untrust()."""

    TRUST_ROOT = os.path.join(BIN, "trust_root.exe")

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="zorn-cert-")
        self.pem, self.key, self.der = (os.path.join(self.dir, n)
                                        for n in ("cert.pem", "key.pem", "cert.der"))
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-keyout", self.key, "-out", self.pem, "-subj", "/CN=127.0.0.1",
                        "-addext", "subjectAltName=IP:127.0.0.1,DNS:127.0.0.1"],
                       check=True, capture_output=True, timeout=60)
        subprocess.run(["openssl", "x509", "-in", self.pem, "-outform", "der", "-out", self.der],
                       check=True, capture_output=True, timeout=60)

    def _trust_root(self, action):
        result = wine(self.TRUST_ROOT, action, "Z:" + self.der.replace("/", "\\"))
        if result.returncode != 0:
            raise RuntimeError(f"trust_root {action} failed: {result.returncode} "
                               f"{result.stdout.decode('utf-8', 'replace').strip()}")

    def trust(self):
        self._trust_root("add")

    def untrust(self):
        self._trust_root("remove")

    def remove(self):
        shutil.rmtree(self.dir, ignore_errors=True)


class SilentInstaller:
    """A copy of the program in a fresh folder of drive C:, run to its end without the window
    through the driver's run command (its whole exit code, the windows it showed). Its log
    goes to install.log in that folder unless the arguments name another."""

    def __init__(self, deployment=None):
        os.makedirs(DRIVE_C, exist_ok=True)
        self.folder = tempfile.mkdtemp(prefix="silent-", dir=DRIVE_C)
        self.win_folder = "C:\\" + os.path.basename(self.folder)
        shutil.copy(os.path.join(BIN, "zorn_Install.exe"), self.folder)
        if deployment:
            with open(os.path.join(self.folder, "zorn_Deploy.ini"), "w", encoding="ascii") as f:
                f.write("[Deployment]\n" + "".join(f"{k}={v}\n" for k, v in deployment.items()))
        self.log = os.path.join(self.folder, "install.log")
        self.process = None

    def run(self, *args, password="Demo1234", timeout_ms=300000, log=True):
        """Runs the program with the arguments (and /LOG=install.log); the password through
        ZORN_INSTALL_PASSWORD unless None. Returns (exit code, visible windows)."""
        self.start(*args, password=password, timeout_ms=timeout_ms, log=log)
        return self.wait()

    def start(self, *args, password="Demo1234", timeout_ms=300000, log=True):
        """Starts the run as run() does, for a test that acts while it goes; wait() ends it."""
        env = dict(os.environ)
        env.pop("ZORN_INSTALL_PASSWORD", None)
        if password is not None:
            env["ZORN_INSTALL_PASSWORD"] = password
        arguments = list(args) + ([f"/LOG={self.win_folder}\\install.log"] if log else [])
        self.process = ProgramRun(f"{self.win_folder}\\zorn_Install.exe", arguments,
                                  self.log if log else None, cwd=self.folder, env=env,
                                  timeout_ms=timeout_ms)

    def wait(self):
        """The started run's (exit code, visible windows) once it has ended."""
        return self.process.wait()

    def driver(self, *args, check=True):
        """Runs one driver command on the boxes of the started run."""
        return guidriver("--pid", str(self.process.pid), *args, check=check)

    def log_text(self):
        with open(self.log, encoding="utf-8") as f:
            return f.read()

    def remove(self):
        if self.process:
            self.process.stop()  # a run a failed test left going
        shutil.rmtree(self.folder, ignore_errors=True)


class HeldFile:
    """A file held open by another program, as a running program of the suite holds its files:
    read and shared for reading only, so that it can be neither written nor renamed nor
    deleted while the `with` block lasts (tests/e2e/holder/hold_open.cpp)."""

    HOLDER = os.path.join(BIN, "hold_open.exe")

    def __init__(self, windows_path):
        self.path = windows_path

    def __enter__(self):
        for attempt in (1, 2):
            self.process = subprocess.Popen([WINE_RUN, self.HOLDER, self.path],
                                            stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                            stderr=subprocess.PIPE)
            first = self.process.stdout.readline()
            if first.strip() == b"holding":
                return self
            self.process.stdin.close()
            rest, err = self.process.communicate(timeout=60)
            if attempt == 2 or not never_started("hold_open", self.process.returncode,
                                                 first + rest, err):
                raise RuntimeError(f"hold_open {self.path}: {first + rest!r} {err!r}")

    def __exit__(self, *exc):
        self.process.stdin.close()  # its end of input lets the file go
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


SESSION_MANAGER = "System\\CurrentControlSet\\Control\\Session Manager"


def pending_renames():
    """The system's list of renames made at the next restart (PendingFileRenameOperations):
    (source, target) pairs of Windows paths as MoveFileEx wrote them ("\\??\\C:\\..."; a
    target "" deletes the source, a target starting with "!" replaces an existing file)."""
    data = registry_value("HKLM", SESSION_MANAGER, "PendingFileRenameOperations") or ""
    names = data.split("\x00") if data else []
    if len(names) % 2:
        names.append("")  # the last deletion's empty target ends the list
    return list(zip(names[0::2], names[1::2]))


def simulated_restart():
    """What a restart of Windows does to the files (Wine's restart of the prefix: wineboot
    -r carries out the pending renames)."""
    result = wine("wineboot", "-r", timeout=120)
    if result.returncode != 0:
        raise RuntimeError(f"wineboot -r ended with {result.returncode}")


class KeyAccess:
    """A registry key's access list replaced for the time of a `with` block (SDDL text, e.g.
    "D:(A;;KR;;;WD)": everyone may read it, no one may write it); the old list is put back
    afterwards."""

    def __init__(self, root, key, sddl):
        self.root, self.key, self.sddl = root, key, sddl

    def __enter__(self):
        self.old = guidriver("regaccess", self.root, self.key)[0]["access"]
        guidriver("regaccess", self.root, self.key, self.sddl)
        return self

    def __exit__(self, *exc):
        guidriver("regaccess", self.root, self.key, self.old)
