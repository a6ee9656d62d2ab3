"""A signed release refused through a whole run. The deployment file names the vendor's
release key and the server's folder carries the digest list signed with it; an earlier
release is installed from it. Then an archive changed on the server (its digest no longer
the list's), and that archive with a list made again without the vendor's signature, are
refused: the window shows why in its box, the silent run ends with 1603 and logs it, and the
installed release stays as it was, byte for byte."""
import hashlib
import os
import struct
import subprocess
import unittest

from tests.e2e.harness import (DRIVE_C, Installer, desktop_folder,
                               registry_value, snapshot)
from tests.e2e.install_test import (ETS, MSG_LIBRARY, MSG_RETRY, REG_KEY, SIGN_RELEASE,
                                    SignedSiteCase, forget_releases)
from tests.e2e.silent_test import SilentCase

LIST = "zorn_Install.sha256"
SIGNATURE = LIST + ".sig"


class SignedReleaseRefused(SignedSiteCase, SilentCase):
    def change_archive(self):
        """One byte of the ETS archive changed, the same size: the first letter of its first
        name in the archive's directory. An update over the installed release reads only the
        directory and the entries that differ from the installed files, so the change is made
        where every run reads it; a whole download reads it anyway."""
        with open(os.path.join(self.site, ETS.archive), "r+b") as f:
            data = f.read()
            end = data.rindex(b"PK\x05\x06")
            directory = struct.unpack_from("<I", data, end + 16)[0]
            at = directory + 46  # the first central header's name
            f.seek(at)
            f.write(bytes([data[at] ^ 0x20]))

    def unsigned_list(self):
        """The changed archive with a digest list made again to match it, without the vendor's
        signature (whoever changed the archive has no key to sign with)."""
        self.change_archive()
        lines = []
        for name in sorted(os.listdir(self.site)):
            if name not in (LIST, SIGNATURE):
                with open(os.path.join(self.site, name), "rb") as f:
                    lines.append(f"{hashlib.sha256(f.read()).hexdigest()}  {name}\n")
        with open(os.path.join(self.site, LIST), "w", encoding="utf-8") as f:
            f.write("".join(lines))
        os.remove(os.path.join(self.site, SIGNATURE))

    def site_as_signed(self):
        """A function that puts the server's files back as they are now (signed)."""
        kept = {}
        for name in (ETS.archive, LIST, SIGNATURE):
            with open(os.path.join(self.site, name), "rb") as f:
                kept[name] = f.read()

        def put_back():
            for name, data in kept.items():
                with open(os.path.join(self.site, name), "wb") as f:
                    f.write(data)
        self.addCleanup(put_back)
        return put_back

    def window_boxes(self):
        """An ETS installation in the window, its boxes answered until the run gives up (the
        library not received, or the retry question answered no), then the window closed;
        returns the boxes' texts."""
        i = Installer(deployment=self.deployment())
        i.start()
        self.addCleanup(i.stop)
        self.select(i, ETS)
        shown = []
        while len(shown) < 6:
            # A refusal of the whole release is the run's last box; a refused download is
            # followed by the retry question or the library's box.
            found = i.driver("wait-box", "120000" if not shown else "15000", check=False)
            if not found or "error" in found[0]:
                break
            box = found[0]
            shown.append(box["text"])
            if box["text"] in (MSG_RETRY, MSG_LIBRARY):
                i.answer("NO" if box["text"] == MSG_RETRY else "OK")
                break
            i.answer("OK")
        i.no_box(1000)
        i.driver("close")  # the operator closes the window (종료 is disabled after a "no")
        i.wait_closed(timeout=60)
        return shown

    def test_a_changed_archive_and_an_unsigned_list_are_refused_and_the_release_kept(self):
        installed = self.silent(self.deployment())
        self.assertEqual(installed.run("/SILENT", "/USER=DEMO", "/PROGRAM=ETS"), (0, []),
                         installed.log_text())
        folder = os.path.join(DRIVE_C, ETS.folder)
        link = os.path.join(desktop_folder()[0], ETS.link + ".lnk")
        release = (snapshot(folder), open(link, "rb").read())
        put_back = self.site_as_signed()

        cases = [
            # the damage, what the operator is told, whether the release as a whole is refused
            # (before anything of it is fetched, no retry asked) or one download (the retry
            # question follows it)
            (self.change_archive, f"{ETS.archive} does not match the digest list {LIST}", False),
            (self.unsigned_list, f"The digest list {LIST} has no signature {SIGNATURE}", True),
        ]
        for damage, refusal, whole in cases:
            with self.subTest(damage=damage.__name__):
                damage()
                try:  # the server's files put back also when an assertion ends the case
                    fetched = len(self.ftp.log_lines())
                    i = self.silent(self.deployment())
                    self.assertEqual(i.run("/SILENT", "/USER=DEMO", "/PROGRAM=ETS"), (1603, []),
                                     i.log_text())
                    text = i.log_text()
                    self.assertIn(f"  box: {refusal}", text)
                    self.assertIn("  exit 1603: installation failed: ", self.last_line(i))
                    self.assertEqual((snapshot(folder), open(link, "rb").read()), release)
                    asked = [n for n in self.retrieved_since(fetched)
                             if n in ("ZipLib190.dll", ETS.archive)]
                    if whole:
                        self.assertNotIn("재 시도 하시겠습니까?", text)
                        self.assertEqual(asked, [])
                    else:
                        self.assertIn("재 시도 하시겠습니까? -> yes (retry", text)
                        self.assertIn(ETS.archive, asked)

                    shown = self.window_boxes()
                    refused = [k for k, t in enumerate(shown) if t.startswith(refusal)]
                    self.assertTrue(refused, shown)
                    if whole:  # the refusal is the run's last box
                        self.assertEqual(refused[-1], len(shown) - 1, shown)
                    else:  # the refused download, then the retry question
                        self.assertEqual(shown[refused[0] + 1:], [MSG_RETRY], shown)
                    self.assertEqual((snapshot(folder), open(link, "rb").read()), release)
                finally:
                    put_back()

    def retrieved_since(self, lines):
        """The names of the files the server was asked for (whole or cut) after its log had
        that many lines."""
        return [line.split(" RETR ", 1)[1].split(" completed=")[0].rsplit("/", 1)[-1]
                for line in self.ftp.log_lines()[lines:] if " RETR " in line]

    def sign(self, release):
        number = ["--release", str(release)] if release is not None else []
        subprocess.run([SIGN_RELEASE, *number, self.site,
                        os.path.join(self.key_dir, "release.pem")],
                       check=True, capture_output=True, timeout=60)

    def test_an_older_release_is_refused_unless_allowed(self):
        forget_releases()
        self.addCleanup(forget_releases)
        put_back = self.site_as_signed()
        self.sign(2)
        installed = self.silent(self.deployment())
        self.assertEqual(installed.run("/SILENT", "/USER=DEMO", "/PROGRAM=ETS"), (0, []),
                         installed.log_text())
        self.assertIn("release 2 (installed: none recorded): taken", installed.log_text())
        folder = os.path.join(DRIVE_C, ETS.folder)
        release = snapshot(folder)

        self.sign(1)  # a stale copy of the server's folder, validly signed
        i = self.silent(self.deployment())
        self.assertEqual(i.run("/SILENT", "/USER=DEMO", "/PROGRAM=ETS"), (1603, []))
        self.assertIn("release 1 (installed: 2): older release 1 than the installed 2; refused",
                      i.log_text())
        self.assertIn("  exit 1603: installation failed: older release 1 than the installed 2",
                      self.last_line(i))
        self.assertEqual(snapshot(folder), release)

        allowed = self.silent(self.deployment())
        self.assertEqual(allowed.run("/SILENT", "/USER=DEMO", "/PROGRAM=ETS", "/ALLOWDOWNGRADE"),
                         (0, []), allowed.log_text())
        self.assertIn("allowed by /ALLOWDOWNGRADE", allowed.log_text())
        # The record keeps the highest release installed, machine-wide for an elevated run.
        self.assertIn("  elevated: yes", allowed.log_text())
        self.assertEqual(registry_value("HKLM", REG_KEY, "InstalledRelease_ETS"), "2")

        self.sign(None)  # a signed list without a number over the numbered installation
        installed_now = snapshot(folder)  # as the allowed run left it
        unnumbered = self.silent(self.deployment())
        self.assertEqual(unnumbered.run("/SILENT", "/USER=DEMO", "/PROGRAM=ETS"), (1603, []))
        self.assertIn("  exit 1603: installation failed: a release without a signed number "
                      "over the installed 2", self.last_line(unnumbered))
        self.assertEqual(snapshot(folder), installed_now)
        put_back()

    def test_an_unsigned_release_is_said_aloud_and_refused_with_require_signed(self):
        """No release key anywhere and a server without a digest list: the run goes on as
        before, with the word unsigned in its log; /REQUIRESIGNED refuses it."""
        put_back = self.site_as_signed()
        for name in (LIST, SIGNATURE):
            os.remove(os.path.join(self.site, name))
        unkeyed = {k: v for k, v in self.deployment().items() if k != "ReleaseKey"}
        i = self.silent(unkeyed)
        self.assertEqual(i.run("/SILENT", "/USER=DEMO", "/PROGRAM=ETS"), (0, []), i.log_text())
        self.assertIn("unsigned release in ", i.log_text())
        installed = snapshot(os.path.join(DRIVE_C, ETS.folder))
        refused = self.silent(unkeyed)
        self.assertEqual(refused.run("/SILENT", "/USER=DEMO", "/PROGRAM=ETS", "/REQUIRESIGNED"),
                         (1603, []))
        self.assertIn("  exit 1603: ", self.last_line(refused))
        self.assertIn("unsigned release in ", self.last_line(refused))
        self.assertEqual(snapshot(os.path.join(DRIVE_C, ETS.folder)), installed)
        put_back()


if __name__ == "__main__":
    unittest.main()
