// The window's transfer display against a real, throttled FTP server: both bars and the
// status line follow the downloads, two downloads add up, and a press of the stop button
// during a download aborts it at the next progress event.
#include <gtest/gtest.h>

#include <filesystem>

#include "FtpTestServers.h"
#include "app/CM_Installer10.h"
#include "base/Hooks.h"
#include "settings/RunValues.h"
#include "util/FtpRoutines.h"

namespace {

using zorn::test::FtpServerPortText;
using zorn::test::kFtpInstallDir;
using zorn::test::kFtpPassword;
using zorn::test::kFtpUser;

class Transfer : public testing::Test {
 protected:
  void SetUp() override {
    gd_TotalDone = 0;
    gb_StopRequested = false;
    previousSink_ = zorn::SetPlainMessageSink([this](const std::u16string& text) { shown_.push_back(text); });
    window_.Show();
    int tries = 0;
    std::u16string errors;
    ASSERT_TRUE(FtpConnect(window_.IdFTP1, u"127.0.0.1", port_, kFtpUser, kFtpPassword, true, tries, errors))
        << zorn::Utf16ToUtf8(errors);
  }
  void TearDown() override { zorn::SetPlainMessageSink(previousSink_); }

  bool Fetch(const std::u16string& name) {
    return FtpFetchFile(u"127.0.0.1", port_, kFtpUser, kFtpPassword, kFtpInstallDir, name,
                        folder_.Inside(zorn::Utf16ToUtf8(name)), true, true, &window_.IdFTP1);
  }

  const std::u16string port_ = FtpServerPortText("throttled");
  zorn::test::TempFolder folder_;
  std::vector<std::u16string> shown_;
  zorn::PlainMessageSink previousSink_;
  TCMInstaller window_;
};

TEST_F(Transfer, BarsAndStatusLineFollowTheDownloadsAndTwoDownloadsAddUp) {
  window_.pbFile->SetMaximum(5000);
  window_.pbTotal->SetMaximum(5000);
  ASSERT_TRUE(Fetch(u"size1000.bin"));
  EXPECT_DOUBLE_EQ(window_.pbFile->Position(), 1000);
  EXPECT_EQ(window_.lblStatus->Caption(), u"다운로드 (0.98Kb/4.88Kb)");
  EXPECT_DOUBLE_EQ(gd_TotalDone, 1000);
  ASSERT_TRUE(Fetch(u"size2000.bin"));
  EXPECT_DOUBLE_EQ(window_.pbFile->Position(), 2000);
  EXPECT_DOUBLE_EQ(window_.pbTotal->Position(), 3000);
  EXPECT_DOUBLE_EQ(gd_TotalDone, 3000);
  EXPECT_TRUE(shown_.empty());
}

TEST_F(Transfer, ADownloadLargerThanTheBarStopsTheBarAtItsMaximum) {
  window_.pbFile->SetMaximum(50000);
  window_.pbTotal->SetMaximum(1e9);
  ASSERT_TRUE(Fetch(u"binary.bin"));  // 70,000 bytes
  EXPECT_DOUBLE_EQ(window_.pbFile->Position(), 50000);
  EXPECT_EQ(window_.lblStatus->Caption(), u"다운로드 (48.83Kb/48.83Kb)");
}

TEST_F(Transfer, StopPressedDuringADownloadAbortsItAtTheNextProgressEvent) {
  window_.SetButtonMode(2);
  window_.pbFile->SetMaximum(8 * 1024 * 1024);
  window_.pbTotal->SetMaximum(8 * 1024 * 1024);
  window_.lblFile->SetCaption(u"big.bin");
  // The press waits in the message queue; the first progress event pumps it.
  ::PostMessageW(window_.btn_Stop->Handle(), BM_CLICK, 0, 0);
  EXPECT_FALSE(Fetch(u"big.bin"));  // 8 MiB at 256 KiB/s: half a minute unless stopped

  EXPECT_FALSE(std::filesystem::exists(folder_.Path() / "big.bin"));
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0], u"Operation aborted");
  EXPECT_EQ(window_.btn_Stop->Caption(), u"재시도(&R)");
  EXPECT_EQ(window_.btn_Stop->Tag(), 1);
  EXPECT_FALSE(gb_StopRequested);
  EXPECT_TRUE(window_.btn_Close->Enabled());  // working mode
  EXPECT_TRUE(window_.btn_Stop->Enabled());
  EXPECT_DOUBLE_EQ(window_.pbFile->Position(), 0);
  EXPECT_DOUBLE_EQ(window_.pbFile->Maximum(), 100);
  EXPECT_DOUBLE_EQ(window_.pbTotal->Maximum(), 100);
  EXPECT_EQ(window_.lblStatus->Caption(), u"");
  EXPECT_EQ(window_.lblFile->Caption(), u"");

  // The connection stays usable: the next download on it arrives whole.
  window_.pbFile->SetMaximum(1000);
  window_.pbTotal->SetMaximum(1000);
  EXPECT_TRUE(Fetch(u"size1000.bin"));
}

// During a run every press stops it (a press while unpacking, or in a retry's run that the
// previous stop left reading "재시도(&R)"); after a run a press retries (tests/e2e).
TEST_F(Transfer, StopButtonStopsWheneverARunGoes) {
  window_.SetButtonMode(1);
  window_.lb_Installing = true;
  for (int press = 0; press < 2; ++press) {
    window_.btn_Stop->Click();
    EXPECT_TRUE(gb_StopRequested);
    EXPECT_EQ(window_.btn_Stop->Caption(), u"재시도(&R)");
    EXPECT_EQ(window_.btn_Stop->Tag(), 1);
  }
  window_.lb_Installing = false;
}

// A close request during a run (Alt+F4, the taskbar, the close button) keeps the window and
// asks the run to stop as the stop button does; once no run goes, the window closes.
TEST_F(Transfer, ACloseRequestDuringARunStopsItAndKeepsTheWindowUntilItEnds) {
  window_.lb_Installing = true;
  ::SendMessageW(window_.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_TRUE(::IsWindow(window_.Handle()));
  EXPECT_TRUE(gb_StopRequested);
  EXPECT_TRUE(window_.lb_CloseRequested);
  window_.lb_Installing = false;
  window_.Close();
  EXPECT_FALSE(::IsWindow(window_.Handle()));
}

TEST_F(Transfer, StatusLineKeepsTheClientsOwnText) {
  std::u16string last;
  auto show = window_.IdFTP1.OnStatus;
  window_.IdFTP1.OnStatus = [&](zorn::net::FtpStatus status, const std::u16string& text) {
    last = text;
    show(status, text);
  };
  window_.IdFTP1.Disconnect();
  ASSERT_FALSE(last.empty());
  EXPECT_EQ(window_.lblStatus->Caption(), last);
}

}  // namespace
