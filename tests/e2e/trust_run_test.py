"""A signed release refused through a whole run. The deployment file names the vendor's
release key and the server's folder carries the digest list signed with it; an earlier
release is installed from it. Then an archive changed on the server (its digest no longer
the list's), and that archive with a list made again without the vendor's signature, are
refused: the window shows why in its box, the silent run ends with 1603 and logs it, and the
installed release stays as it was, byte for byte."""
import hashlib
import os
import unittest

from tests.e2e.harness import DRIVE_C, Installer, desktop_folder, snapshot
from tests.e2e.install_test import ETS, MSG_LIBRARY, MSG_RETRY, SignedSiteCase
from tests.e2e.silent_test import SilentCase

LIST = "zorn_Install.sha256"
SIGNATURE = LIST + ".sig"


class SignedReleaseRefused(SignedSiteCase, SilentCase):
    def change_archive(self):
        """One byte of the ETS archive's stored data changed; the same size."""
        with open(os.path.join(self.site, ETS.archive), "r+b") as f:
            f.seek(2000)
            byte = f.read(1)
            f.seek(2000)
            f.write(bytes([byte[0] ^ 0xFF]))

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
            # the damage, what the operator is told
            (self.change_archive, f"{ETS.archive} does not match the digest list {LIST}"),
            (self.unsigned_list, f"The digest list {LIST} has no signature {SIGNATURE}"),
        ]
        for damage, refusal in cases:
            with self.subTest(damage=damage.__name__):
                damage()
                i = self.silent(self.deployment())
                self.assertEqual(i.run("/SILENT", "/USER=DEMO", "/PROGRAM=ETS"), (1603, []))
                self.assertIn(f"  box: {refusal}", i.log_text())
                self.assertIn("  exit 1603: installation failed: ", self.last_line(i))
                self.assertEqual((snapshot(folder), open(link, "rb").read()), release)

                shown = self.window_boxes()
                self.assertTrue(any(text.startswith(refusal) for text in shown), shown)
                self.assertEqual((snapshot(folder), open(link, "rb").read()), release)
                put_back()


if __name__ == "__main__":
    unittest.main()
