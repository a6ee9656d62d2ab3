"""What the operator can do to a running installation through the real window: every way of
closing it stops the run and then closes the window, with nothing left running unseen and no
question asked; the login button and its accelerator (Alt+A, shared with the stop button)
never log in during a run."""
import os
import unittest

from tests.e2e.harness import DRIVE_C, DriverError, desktop_folder, registry_value
from tests.e2e.install_test import ERP, MSG_RETRY, REG_KEY, InstallTestCase


def home_then_close(installer):
    """"처음화면" during the run returns the window to its idle look but leaves the run its
    stop button; "종료", enabled by it, is the close request."""
    installer.click("btn_MoveMain")
    buttons = installer.controls()
    states = {name: buttons[name]["enabled"] for name in ("btn_MoveMain", "btn_Stop", "btn_Close")}
    stop = buttons["btn_Stop"]["text"]
    if (states, stop) != ({"btn_MoveMain": False, "btn_Stop": True, "btn_Close": True}, "중단(&A)"):
        raise DriverError(f"the buttons after 처음화면: {states}, the stop button reads {stop}")
    installer.click("btn_Close")


# The ways an operator closes the window, each as the window receives it.
CLOSE_REQUESTS = [
    ("Alt+F4", lambda i: i.keys("ALT+F4")),
    ("the taskbar's close", lambda i: i.driver("close", "taskbar")),
    ("처음화면, then 종료", home_then_close),
]


class RunControl(InstallTestCase):
    # No download of these tests needs to end: the server crawls, so that the downloads the
    # tests stop or close last however long a loaded machine takes to press a button (a retry
    # continues its part, which a faster server could finish before the press arrives).
    rate = 32

    def test_a_close_request_stops_the_download_and_closes_the_window(self):
        for how, close in CLOSE_REQUESTS:
            with self.subTest(how=how):
                self.setUp()  # a clean machine for each way
                fetched = len(self.ftp.retrieved())
                i = self.erp_downloading()
                close(i)
                i.wait_closed(timeout=60)  # no box may appear on the way, and exit code 0
                self.assertEqual(self.ftp.retrieved()[fetched:], ["ZipLib190.dll"])
                self.assertEqual(registry_value("HKCU", REG_KEY, "시스템설치"), "N")
                self.assertFalse(os.path.exists(os.path.join(desktop_folder()[0],
                                                             "zorn_ERP10.lnk")))
                self.assertFalse(os.path.exists(os.path.join(
                    DRIVE_C, "zorn_ERP10", "zorn_Update10_started.txt")))  # no updater
                self.assertEqual([n for n in os.listdir(i.folder) if n.lower().endswith(".zip")],
                                 [])  # the cut download is not kept

    def test_alt_a_during_a_download_stops_it_and_never_logs_in(self):
        i = self.erp_downloading()
        login = i.get("btn_Login")
        self.assertEqual((login["text"], login["enabled"]), ("확인(&A)", False))
        requests = len(self.service.requests())
        i.keys("ALT+A")  # reaches the stop button, which shares the accelerator
        self.assertEqual(self.boxes_until(i, MSG_RETRY), ["Operation aborted"])
        i.answer("NO")
        self.assertEqual(len(self.service.requests()), requests)  # no login was sent
        login = i.get("btn_Login")
        self.assertEqual((login["text"], login["enabled"]), ("확인(&A)", True))
        self.assertEqual(i.get("btn_Stop")["text"], "재시도(&R)")

    def test_a_stop_in_a_retrys_run_stops_it(self):
        i = self.erp_downloading()
        i.click("btn_Stop")
        self.assertEqual(self.boxes_until(i, MSG_RETRY), ["Operation aborted"])
        i.answer("YES")  # the retry's run starts with the button ready to stop it
        i.driver("wait-text", "lblFile", "시스템 파일 다운로드 중....", "60000")
        self.assertEqual(i.get("btn_Stop")["text"], "중단(&A)")
        i.click("btn_Stop")
        self.assertEqual(self.boxes_until(i, MSG_RETRY), ["Operation aborted"])
        i.answer("NO")
        self.assertFalse(i.exited(timeout=0))


if __name__ == "__main__":
    unittest.main()
