// The main window in the test process: creation, fonts, the three button modes, the idle
// timer, the status line and the code page the installer writes its files in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app/CM_Installer10.h"
#include "app/LocalAddress.h"
#include "settings/CM_GVar.h"
#include "settings/RunValues.h"
#include "support/BoxWatcher.h"
#include "ui/Application.h"

namespace {

using zorn::test::PumpFor;

struct ButtonStates {
  bool moveMain, stop, close;
  bool operator==(const ButtonStates&) const = default;
};

class Installer : public testing::Test {
 protected:
  ButtonStates States() const {
    return {window.btn_MoveMain->Enabled(), window.btn_Stop->Enabled(),
            window.btn_Close->Enabled()};
  }

  TCMInstaller window;
};

TEST(InstallerEnvironment, AnsiCodePageIsKorean) {
  // INI files and log lines are written in the ANSI code page; the suite expects 949.
  EXPECT_EQ(::GetACP(), 949u);
}

TEST_F(Installer, CreationSetsTheFolderTheCheckBoxAndIdleMode) {
  EXPECT_EQ(gs_ExeDir, ExecutableFolder());
  ASSERT_FALSE(gs_ExeDir.empty());
  EXPECT_EQ(gs_ExeDir.back(), u'\\');
  EXPECT_EQ(window.chk_Passive->Checked(), gb_FtpPassive);
  EXPECT_EQ(States(), (ButtonStates{false, false, true}));
  EXPECT_EQ(window.Caption(), u"Tamsel 프로그램 설치");
  RECT client;
  ::GetClientRect(window.Handle(), &client);
  EXPECT_EQ(client.right, 759);
  EXPECT_EQ(client.bottom, 423);
  EXPECT_EQ(::GetWindowLongPtrW(window.Handle(), GWL_STYLE) & (WS_CAPTION | WS_THICKFRAME), 0);
  EXPECT_TRUE(::GetWindowLongPtrW(window.Handle(), GWL_EXSTYLE) & WS_EX_APPWINDOW);
  ASSERT_TRUE(window.ZipExtractor);  // held until the first unpack takes it over
  EXPECT_FALSE(window.ZipExtractor->ConfirmErase());
}

TEST_F(Installer, TextsUseNanumGothicAtElevenPixels) {
  const std::u16string face = zorn::ui::Application::Get().FontFace();
  EXPECT_TRUE(face == u"나눔고딕" || face == u"NanumGothic") << zorn::Utf16ToUtf8(face);
  LOGFONTW font{};
  ::GetObjectW(zorn::ui::Application::Get().Font(), sizeof(font), &font);
  EXPECT_EQ(font.lfHeight, -11);
}

TEST_F(Installer, ButtonModesSetTheButtonsAndTheStopState) {
  window.SetButtonMode(1);
  EXPECT_EQ(States(), (ButtonStates{true, true, true}));
  window.SetButtonMode(2);
  EXPECT_EQ(States(), (ButtonStates{true, true, false}));

  // A stop request turns the stop button into the retry button; idle mode undoes it.
  gb_StopRequested = true;
  window.btn_Stop->SetCaption(u"재시도(&R)");
  window.btn_Stop->SetTag(1);
  window.SetButtonMode(3);  // any other mode changes nothing
  EXPECT_EQ(States(), (ButtonStates{true, true, false}));
  EXPECT_TRUE(gb_StopRequested);
  EXPECT_EQ(window.btn_Stop->Caption(), u"재시도(&R)");

  window.SetButtonMode(0);
  EXPECT_EQ(States(), (ButtonStates{false, false, true}));
  EXPECT_FALSE(gb_StopRequested);
  EXPECT_EQ(window.btn_Stop->Caption(), u"중단(&A)");
  EXPECT_EQ(window.btn_Stop->Tag(), 0);
}

TEST_F(Installer, OnlyIdleAndWorkingModesBringTheSetupGroupToTheFront) {
  window.pnl_SetupGroup->SendToBack();
  const int back = window.pnl_SetupGroup->ZIndex();
  ASSERT_GT(back, 0);
  window.SetButtonMode(2);
  EXPECT_EQ(window.pnl_SetupGroup->ZIndex(), back);
  window.SetButtonMode(3);
  EXPECT_EQ(window.pnl_SetupGroup->ZIndex(), back);
  window.SetButtonMode(1);
  EXPECT_EQ(window.pnl_SetupGroup->ZIndex(), 0);
  window.pnl_SetupGroup->SendToBack();
  window.SetButtonMode(0);
  EXPECT_EQ(window.pnl_SetupGroup->ZIndex(), 0);
}

TEST_F(Installer, TimerReturnsToIdleOnceAfterTheHandlerEnds) {
  window.Show();
  window.SetButtonMode(1);
  window.Timer1.SetEnabled(true);
  PumpFor(200);
  EXPECT_FALSE(window.Timer1.Enabled());
  EXPECT_EQ(States(), (ButtonStates{false, false, true}));
}

// "처음화면" returns to idle; while a run goes, the stop button stays usable and a stop asked
// for before stays asked for, so that the run can still be stopped (or "종료" stop and close).
TEST_F(Installer, MoveMainButtonReturnsToIdleAndLeavesARunItsStopButton) {
  const struct {
    bool installing;
    ButtonStates after;
    bool stopRequested;
    const char16_t* stopCaption;
  } cases[] = {
      {false, {false, false, true}, false, u"중단(&A)"},
      {true, {false, true, true}, true, u"재시도(&R)"},
  };
  window.Show();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.installing ? "during a run" : "no run");
    window.lb_Installing = c.installing;
    window.SetButtonMode(2);
    window.btn_Stop->Click();  // a stop asked for
    ASSERT_TRUE(gb_StopRequested);
    window.btn_MoveMain->Click();
    EXPECT_EQ(States(), c.after);
    EXPECT_EQ(gb_StopRequested, c.stopRequested);
    EXPECT_EQ(window.btn_Stop->Caption(), c.stopCaption);
  }
  window.lb_Installing = false;
}

TEST_F(Installer, ShowStatusPaintsTheTextRightAligned) {
  window.Show();
  window.ShowStatus(u"접속중...");
  EXPECT_EQ(window.lblStatus->Caption(), u"접속중...");
  EXPECT_EQ(window.lblStatus->Left() + window.lblStatus->Width(), 722);
}

// The host's own IPv4 addresses as the host reads them (tests/support/with-host-addresses).
std::vector<std::u16string> HostAddresses() {
  std::vector<std::u16string> addresses;
  std::istringstream in(std::getenv("ZORN_HOST_ADDRESSES"));
  for (std::string address; in >> address;) addresses.push_back(zorn::U16(address));
  return addresses;
}

TEST_F(Installer, ShowingReplacesTheDesignTimeHintWithAnAddressOfTheHost) {
  ASSERT_NE(std::getenv("ZORN_HOST_ADDRESSES"), nullptr) << "not started through with-host-addresses";
  EXPECT_EQ(window.cxLabel1->Caption(), u"◈ 설치하는 Local 에 서버가 있는 경우 내부를 선택하세요.");
  window.Show();
  const std::u16string prefix = u"IP : ";
  const std::u16string hint = u" (설치하는 PC가 서버와 같은 네트웍 대역에 있는 경우 내부를 선택하세요.)";
  const std::u16string caption = window.cxLabel1->Caption();
  ASSERT_TRUE(caption.starts_with(prefix) && caption.ends_with(hint)) << zorn::Utf16ToUtf8(caption);
  const std::u16string shown =
      caption.substr(prefix.size(), caption.size() - prefix.size() - hint.size());
  const auto host = HostAddresses();
  if (host.empty()) {
    EXPECT_EQ(shown, u"127.0.0.1");  // a computer without a network
  } else {
    EXPECT_NE(std::find(host.begin(), host.end(), shown), host.end())
        << zorn::Utf16ToUtf8(shown) << " is not among " << std::getenv("ZORN_HOST_ADDRESSES");
  }
}

TEST_F(Installer, KeysWithoutAFocusedControlAreLeftAlone) {
  ::SetFocus(nullptr);
  for (WORD key : {WORD(VK_RETURN), WORD(VK_DOWN), WORD(VK_UP)}) {
    WORD k = key;
    window.FormKeyDown(k, false);
    EXPECT_EQ(k, key);
  }
}

TEST_F(Installer, CloseButtonClosesTheWindow) {
  window.Show();
  window.btn_Close->Click();
  EXPECT_FALSE(::IsWindow(window.Handle()));
}

}  // namespace
