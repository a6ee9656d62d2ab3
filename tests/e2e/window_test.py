"""The main window as the operator sees it: layout, texts, initial states, keyboard
navigation and closing, through the GUI driver."""
import os
import re
import unittest

from tests.e2e.harness import Installer, RegistryValue
from tests.support.host_addresses import host_addresses

HINT = " (설치하는 PC가 서버와 같은 네트웍 대역에 있는 경우 내부를 선택하세요.)"

# name: (parent, left, top, width, height, text); None where the size follows the text.
LAYOUT = {
    "pnl_SetupGroup": ("CMInstaller", 0, 0, 759, 337, ""),
    "Img_Main": ("pnl_SetupGroup", 2, 2, 755, 333, ""),
    "pbFile": ("pnl_SetupGroup", 110, 247, 612, 17, ""),
    "pbTotal": ("pnl_SetupGroup", 110, 263, 612, 17, ""),
    "chk_Passive": ("pnl_SetupGroup", 10, 247, None, None, "Passive Mode"),
    "lbl_Vendor": ("pnl_SetupGroup", 22, 12, None, None, "◈ 사용자 확인 후 프로그램 설치를 클릭 해 주세요."),
    "lbl_CorpMsg2": ("pnl_SetupGroup", 22, 304, None, None,
                     "◈ 설치를 완료 한 후에 바탕화면에 아이콘이 생성되며, 프로그램 실행이 됩니다."),
    "pnl_CorpInstall": ("pnl_SetupGroup", 22, 47, 700, 37, " [zorn_ERP]   본사 프로그램 설치(v10.0)"),
    "pnl_ShopInstall": ("pnl_SetupGroup", 22, 86, 700, 37, " [zorn_POS]   매장 프로그램 설치(v10.0)"),
    "pnl_ScmInstall": ("pnl_SetupGroup", 22, 125, 700, 37, " [zorn_SCM]   SCM 프로그램 설치(v10.0)"),
    "pnl_CTIInstall": ("pnl_SetupGroup", 22, 164, 700, 37, " [zorn_CTI]   CTI 프로그램 설치(v10.0)"),
    "pnl_ETSInstall": ("pnl_SetupGroup", 22, 203, 700, 37, " [zorn_ETS]   ETS 프로그램 설치(v9.0)"),
    "lbl_CorpMsg1": ("pnl_CorpInstall", 45, 16, None, None,
                     "  ▶▶▶ 마우스로 이곳을 클릭하세요 ◀◀◀   본사 시스템(영업/물류/자재/생산)을 설치 하기 위해 선택 합니다."),
    "lbl_ShopMsg1": ("pnl_ShopInstall", 45, 16, None, None,
                     "  ▶▶▶ 마우스로 이곳을 클릭하세요 ◀◀◀  매장 시스템(포스)을 설치 하기 위해 선택 합니다."),
    "lbl_ScmMsg1": ("pnl_ScmInstall", 45, 15, None, None,
                    "  ▶▶▶ 마우스로 이곳을 클릭하세요 ◀◀◀   SCM 시스템(공급망관리)을 설치 하기 위해 선택 합니다."),
    "lbl_CtiMsg1": ("pnl_CTIInstall", 45, 15, None, None,
                    "  ▶▶▶ 마우스로 이곳을 클릭하세요 ◀◀◀   CTI 시스템(CRM서비스)을 설치 하기 위해 선택 합니다. "),
    "lbl_EtsMsg1": ("pnl_ETSInstall", 45, 15, None, None,
                    "  ▶▶▶ 마우스로 이곳을 클릭하세요 ◀◀◀   ETS 시스템(ETS서비스)을 설치 하기 위해 선택 합니다. "),
    "cxGroupBox4": ("CMInstaller", 3, 340, 753, 80, ""),
    "cxLabel8": ("cxGroupBox4", 6, 8, None, None, "사용자"),
    "txt_UserID": ("cxGroupBox4", 64, 7, 110, None, ""),
    "cxLabel9": ("cxGroupBox4", 190, 8, None, None, "비밀번호"),
    "txt_Password": ("cxGroupBox4", 248, 7, 110, None, ""),
    "cmb_InOut": ("cxGroupBox4", 64, 36, 110, 22, "외부"),
    "cxLabel1": ("cxGroupBox4", 180, 38, None, None, None),  # checked below
    "btn_Login": ("cxGroupBox4", 399, 3, 80, 29, "확인(&A)"),
    "btn_MoveMain": ("cxGroupBox4", 479, 3, 80, 29, "처음화면"),
    "btn_Stop": ("cxGroupBox4", 559, 3, 80, 29, "중단(&A)"),
    "btn_Close": ("cxGroupBox4", 639, 3, 80, 29, "종료(&X)"),
    "btn_Remote": ("cxGroupBox4", 639, 38, 80, 29, "원격지원"),
}

DISABLED_AT_START = {"lbl_CorpMsg2", "btn_MoveMain", "btn_Stop"} | {
    name for name in LAYOUT if name.startswith("pnl_") and name != "pnl_SetupGroup"
} | {name for name in LAYOUT if re.fullmatch(r"lbl_\w+Msg1", name)}

PANEL_TAGS = {"pnl_CorpInstall": 0, "pnl_ShopInstall": 1, "pnl_ScmInstall": 2,
              "pnl_CTIInstall": 3, "pnl_ETSInstall": 4}


class WindowLayout(unittest.TestCase):
    def test_every_control_at_its_place_with_its_text_and_state(self):
        with Installer() as installer:
            shot = installer.screenshot("installer.png")
            self.assertTrue(os.path.getsize(shot) > 0)
            controls = installer.controls()

            window = controls["CMInstaller"]
            self.assertEqual(window["class"], "TCMInstaller")
            self.assertEqual(window["text"], "Tamsel 프로그램 설치")
            self.assertEqual((window["width"], window["height"]), (759, 423))
            self.assertEqual((window["left"], window["top"]), ((1024 - 759) // 2, (768 - 423) // 2))

            for name, (parent, left, top, width, height, text) in LAYOUT.items():
                with self.subTest(control=name):
                    c = controls[name]
                    self.assertEqual(c["parent"], parent)
                    self.assertEqual((c["left"], c["top"]), (left, top))
                    if width is not None:
                        self.assertEqual(c["width"], width)
                    if height is not None:
                        self.assertEqual(c["height"], height)
                    if text is not None:
                        self.assertEqual(c["text"], text)
                    self.assertEqual(c["enabled"], name not in DISABLED_AT_START)
                    self.assertTrue(c["visible"])

            for name in ("lblFile", "lblStatus"):
                c = controls[name]
                self.assertEqual(c["left"] + c["width"], 722, name)  # right-aligned at x = 722
            self.assertEqual((controls["lblFile"]["top"], controls["lblFile"]["text"]), (282, "설치정보"))
            self.assertEqual((controls["lblStatus"]["top"], controls["lblStatus"]["text"]), (298, "설치상태"))

            # The design-time hint is replaced when the window is shown, by an address of the
            # host's own (the loopback address on a host without a network).
            shown = re.fullmatch(r"IP : (\d{1,3}(?:\.\d{1,3}){3})" + re.escape(HINT),
                                 controls["cxLabel1"]["text"])
            self.assertIsNotNone(shown, controls["cxLabel1"]["text"])
            self.assertIn(shown.group(1), host_addresses() or ["127.0.0.1"])
            for name, tag in PANEL_TAGS.items():
                self.assertEqual(controls[name]["tag"], tag, name)
            self.assertEqual(controls["btn_Stop"]["tag"], 0)
            self.assertTrue(controls["chk_Passive"]["checked"])
            self.assertEqual(controls["cmb_InOut"]["index"], 0)
            self.assertTrue(controls["txt_UserID"]["uppercase"])
            self.assertTrue(controls["txt_Password"]["password"])
            self.assertTrue(controls["txt_UserID"]["focused"])  # the bottom strip comes first

    def test_disabled_install_panels_do_not_react_to_clicks(self):
        with Installer() as installer:
            # Each click lands on a disabled control of the selection (a panel's middle is its
            # label's); none starts anything.
            for name, under_pointer in (("pnl_CorpInstall", "lbl_CorpMsg1"),
                                        ("lbl_CorpMsg2", "lbl_CorpMsg2"),
                                        ("pnl_ETSInstall", "lbl_EtsMsg1")):
                self.assertEqual(installer.click(name), under_pointer)
            installer.no_box(700)
            controls = installer.controls()
            self.assertFalse(controls["pnl_CorpInstall"]["enabled"])
            self.assertEqual(controls["btn_Stop"]["enabled"], False)
            # The same clicks reach the window: an enabled control beside the panels reacts.
            self.assertEqual(installer.click("chk_Passive"), "chk_Passive")
            self.assertFalse(installer.get("chk_Passive")["checked"])


def screen_dpi(dpi):
    """The prefix's screen DPI for the programs started inside the `with` block."""
    return RegistryValue("HKCU\\Control Panel\\Desktop", "LogPixels", "REG_DWORD", dpi)


class HighDpi(unittest.TestCase):
    def layout_at(self, dpi):
        with screen_dpi(dpi), Installer() as installer:
            controls = installer.controls()
            installer.screenshot(f"installer-{dpi}dpi.png")
            installer.click("btn_Close")  # a real click at the place the driver reads
            self.assertTrue(installer.exited(), f"the close button was missed at {dpi} DPI")
            self.assertEqual(installer.exit_code(), 0)
            return controls

    def test_at_144_dpi_the_window_is_one_and_a_half_times_as_large_as_at_96(self):
        normal, large = self.layout_at(96), self.layout_at(144)
        self.assertEqual((normal["CMInstaller"]["width"], normal["CMInstaller"]["height"]),
                         (759, 423))
        self.assertEqual((large["CMInstaller"]["width"], large["CMInstaller"]["height"]),
                         (1138, 634))
        for name, (_, left, top, width, height, _) in LAYOUT.items():
            with self.subTest(control=name):
                n, w = normal[name], large[name]
                self.assertEqual((n["left"], n["top"]), (left, top))
                self.assertEqual((w["left"], w["top"]), (left * 3 // 2, top * 3 // 2))
                for key, value in (("width", width), ("height", height)):
                    if value is not None:  # a fixed size
                        self.assertEqual(w[key], value * 3 // 2, key)
                    else:  # the size of its text, in a font one and a half times as high
                        self.assertAlmostEqual(w[key] / n[key], 1.5, delta=0.2, msg=key)
        for name in ("lblFile", "lblStatus"):  # right-aligned at x = 722, and 1083
            self.assertEqual(normal[name]["left"] + normal[name]["width"], 722, name)
            self.assertEqual(large[name]["left"] + large[name]["width"], 1083, name)


class Keyboard(unittest.TestCase):
    def test_enter_up_and_down_move_the_focus_as_the_window_says(self):
        with Installer() as installer:
            installer.click("txt_UserID")
            installer.driver("type", "user01")
            self.assertEqual(installer.get("txt_UserID")["text"], "USER01")  # capitals

            installer.click("txt_Password")
            installer.driver("type", "pw")
            self.assertEqual(installer.get("txt_Password")["text"], "pw")
            installer.keys("ENTER")  # to the next tab stop, not to the login button
            self.assertEqual(installer.focused(), "cmb_InOut")
            installer.no_box()  # and no verification started

            # Up: the focus goes back, and the key still reaches the list.
            installer.driver("select", "cmb_InOut", "1")
            installer.keys("UP")
            self.assertEqual(installer.focused(), "txt_Password")
            self.assertEqual(installer.get("cmb_InOut")["index"], 0)

            # Down: the focus goes forward (past the disabled buttons), the list keeps its item.
            installer.driver("focus", "cmb_InOut")
            installer.keys("DOWN")
            self.assertEqual(installer.focused(), "btn_Login")
            self.assertEqual(installer.get("cmb_InOut")["index"], 0)
            installer.no_box()

    def test_focus_wraps_around_at_both_ends(self):
        with Installer() as installer:
            self.assertEqual(installer.focused(), "txt_UserID")
            installer.keys("UP")
            self.assertEqual(installer.focused(), "chk_Passive")  # the last tab stop
            installer.keys("DOWN")
            self.assertEqual(installer.focused(), "txt_UserID")
            order = []
            for _ in range(6):
                installer.keys("ENTER")
                order.append(installer.focused())
            self.assertEqual(order, ["txt_Password", "cmb_InOut", "btn_Login", "btn_Close",
                                     "btn_Remote", "chk_Passive"])


class DeploymentFile(unittest.TestCase):
    def test_unusable_values_are_named_in_a_box_before_the_window_opens(self):
        installer = Installer(deployment={"CustInfoBase": "ftp://127.0.0.1",
                                          "SupportPageBase": "http://www.tamsel.co.kr",
                                          "ScrambleKey": "65536"})
        installer.start(wait_window=False)
        try:
            box = installer.answer("OK")
            self.assertEqual(box["caption"], "Information")
            self.assertEqual(box["text"], "배포 설정 파일(zorn_Deploy.ini)의 다음 값은 사용할 수 "
                             "없어 기본값을 사용합니다.\rCustInfoBase=ftp://127.0.0.1\rScrambleKey=65536")
            installer.driver("wait-window", "20000")  # then the window opens
            installer.no_box()
        finally:
            installer.stop()


class Closing(unittest.TestCase):
    def test_close_button_and_its_accelerator_end_the_installer(self):
        for close in (lambda i: i.click("btn_Close"), lambda i: i.keys("ALT+X")):
            installer = Installer()
            installer.start()
            try:
                close(installer)
                self.assertTrue(installer.exited(), "the installer is still running")
                self.assertEqual(installer.exit_code(), 0)
            finally:
                installer.stop()


if __name__ == "__main__":
    unittest.main()
