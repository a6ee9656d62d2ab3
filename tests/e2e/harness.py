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


class DriverError(AssertionError):
    pass


class Installer:
    def __init__(self, deployment=None):
        if not os.environ.get("DISPLAY"):
            raise RuntimeError("the window tests need a display (scripts/test starts Xvfb)")
        self.folder = tempfile.mkdtemp(prefix="zorn-install-")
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

    def screenshot(self, name):
        folder = os.path.join(BUILD, "screenshots")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, name)
        time.sleep(0.5)  # let the last paint reach the screen
        subprocess.run(["import", "-window", "root", path], check=True, timeout=60)
        return path
