"""The installer under Wine, driven from outside through the GUI driver.

Each Installer runs its own copy of the program in a fresh folder (the program's folder
is where it keeps its downloads and reads its deployment file). The Wine prefix, the
display and the persistent Wine server come from the environment that scripts/test sets.
"""
import json
import os
import shutil
import subprocess
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BIN = os.environ.get("ZORN_BIN", os.path.join(ROOT, "build", "win64", "bin"))
BUILD = os.environ.get("ZORN_BUILD", os.path.dirname(BIN))
WINE_RUN = os.path.join(ROOT, "scripts", "wine-run")
WINEPREFIX = os.environ.get("WINEPREFIX", os.path.join(BUILD, "wineprefix"))
DRIVE_C = os.path.join(WINEPREFIX, "drive_c")


def unix_path(windows_path):
    """The file behind a C:\ path of the Wine prefix."""
    assert windows_path[:3].upper() == "C:\\", windows_path
    return os.path.join(DRIVE_C, *windows_path[3:].split("\\"))


def wine(*args, cwd=None, timeout=60):
    """Runs a program in the prefix; returns the finished process."""
    return subprocess.run([WINE_RUN, *args], cwd=cwd, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=timeout)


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


class Installer:
    def __init__(self, deployment=None):
        if not os.environ.get("DISPLAY"):
            raise RuntimeError("the window tests need a display (scripts/test starts Xvfb)")
        # On drive C:, as on an operator's PC: the programs go to the installer's drive.
        os.makedirs(DRIVE_C, exist_ok=True)
        self.folder = tempfile.mkdtemp(prefix="setup-", dir=DRIVE_C)
        self.exe = os.path.join(self.folder, "zorn_Install.exe")
        shutil.copy(os.path.join(BIN, "zorn_Install.exe"), self.exe)
        if deployment:
            with open(os.path.join(self.folder, "zorn_Deploy.ini"), "w", encoding="ascii") as f:
                f.write("[Deployment]\n")
                for key, value in deployment.items():
                    f.write(f"{key}={value}\n")
        self.process = None

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()

    def start(self):
        self.process = subprocess.Popen([WINE_RUN, self.exe], cwd=self.folder,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.driver("wait-window", "20000")

    def stop(self):
        if self.process and self.process.poll() is None:
            self.driver("close", check=False)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)

    def exited(self, timeout=10):
        try:
            self.process.wait(timeout=timeout)
            return True
        except subprocess.TimeoutExpired:
            return False

    def driver(self, *args, check=True):
        """Runs one driver command; returns the JSON objects it printed."""
        result = subprocess.run([WINE_RUN, os.path.join(BIN, "guidriver.exe"), *args],
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        lines = [json.loads(line) for line in result.stdout.decode("utf-8").splitlines() if line]
        if check and result.returncode != 0:
            raise DriverError(f"guidriver {' '.join(args)}: {lines}")
        return lines

    # Shorthands for the commands the tests use most.
    def controls(self):
        return {c["name"]: c for c in self.driver("list")}

    def get(self, name):
        return self.driver("get", name)[0]

    def focused(self):
        return self.driver("focused")[0]["name"]

    def click(self, name):
        self.driver("click", name)

    def keys(self, *keys):
        self.driver("key", *keys)

    def no_box(self, ms=500):
        self.driver("no-box", str(ms))

    def answer(self, button="OK", ms=20000):
        """Waits for a message box, presses the button; returns the box's caption, text, buttons."""
        return self.driver("press", button, str(ms))[0]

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
            raise RuntimeError(f"trust_root {action} failed: {result.returncode}")

    def trust(self):
        self._trust_root("add")

    def untrust(self):
        self._trust_root("remove")

    def remove(self):
        shutil.rmtree(self.dir, ignore_errors=True)
