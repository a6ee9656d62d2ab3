// Remote support against the real shell of the Wine prefix: a stand-in program of ours in
// the support tool's folders is started, or the support page's address goes to the shell.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "app/CM_Installer10.h"
#include "run/ShellExecutePort.h"
#include "settings/CM_CVar.h"
#include "support/BoxWatcher.h"
#include "support/TempFolder.h"
#include "ui/Application.h"

namespace {

namespace fs = std::filesystem;
using zorn::ui::Application;
using zorn::ui::Cursor;

const fs::path kX86Folder = u"c:\\Program Files (x86)\\TeamViewer";
const fs::path kFolder = u"c:\\Program Files\\TeamViewer";
const fs::path kStandIn = ZORN_SUPPORT_TOOL_STANDIN;

// Waits (bounded) until the stand-in in the folder has recorded its start.
bool Started(const fs::path& folder, int waitMs) {
  const ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(waitMs);
  do {
    if (fs::exists(folder / "started.txt")) return true;
    ::Sleep(50);
  } while (::GetTickCount64() < end);
  return false;
}

class RemoteSupport : public testing::Test {
 protected:
  void SetUp() override {
    RemoveTools();
    // Every request is recorded; `forward` hands it on to the real shell as well.
    previous_ = SetShellExecutor([this](const ShellExecuteRequest& request) {
      requests_.push_back(request);
      if (forward_) SystemShellExecute(request);
    });
    window_.Show();
  }
  void TearDown() override {
    SetShellExecutor(previous_);
    Application::Get().SetCursor(Cursor::Default);
    RemoveTools();
  }

  // A stand-in that has just recorded its start may not have ended yet, and its file cannot
  // go while it runs: the removal is tried again until both folders are gone.
  static void RemoveTools() {
    const ULONGLONG end = ::GetTickCount64() + 20000;
    for (;;) {
      std::error_code ignored;
      fs::remove_all(kX86Folder, ignored);
      fs::remove_all(kFolder, ignored);
      if ((!fs::exists(kX86Folder) && !fs::exists(kFolder)) || ::GetTickCount64() > end) return;
      ::Sleep(50);
    }
  }
  static void InstallTool(const fs::path& folder) {
    fs::create_directories(folder);
    fs::copy_file(kStandIn, folder / "TeamViewer.exe");
  }
  std::vector<zorn::test::ShownBox> Click(int answer) {
    zorn::test::BoxWatcher boxes(answer);
    window_.btn_Remote->Click();
    return boxes.Boxes();
  }

  TCMInstaller window_;
  std::vector<ShellExecuteRequest> requests_;
  bool forward_ = true;
  ShellExecutor previous_;
};

TEST_F(RemoteSupport, NoStartsNothingAndLeavesTheCursor) {
  InstallTool(kX86Folder);
  Application::Get().SetCursor(Cursor::Hand);
  const auto boxes = Click(IDNO);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"확인");
  EXPECT_EQ(boxes[0].text, u"팀뷰어 원격지원 프로그램을 실행 하시겠습니까?");
  EXPECT_TRUE(requests_.empty());
  EXPECT_EQ(Application::Get().GetCursor(), Cursor::Hand);
  EXPECT_FALSE(Started(kX86Folder, 500));
}

TEST_F(RemoteSupport, TheToolStartsFromTheFirstFolderThatHasIt) {
  const struct {
    const char* what;
    std::vector<fs::path> installed;
    fs::path started;
  } cases[] = {
      {"both folders", {kX86Folder, kFolder}, kX86Folder},
      {"only the x86 folder", {kX86Folder}, kX86Folder},
      {"only the other folder", {kFolder}, kFolder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RemoveTools();
    requests_.clear();
    for (const auto& folder : c.installed) InstallTool(folder);
    Click(IDYES);

    ASSERT_EQ(requests_.size(), 1u);
    const ShellExecuteRequest& r = requests_[0];
    EXPECT_EQ(r.owner, window_.Handle());
    EXPECT_EQ(r.verb, u"open");
    EXPECT_EQ(r.file, u"TeamViewer.exe");
    EXPECT_EQ(r.parameters, u"");
    EXPECT_EQ(r.directory, c.started.u16string());
    EXPECT_EQ(r.show, SW_SHOWNORMAL);
    EXPECT_EQ(Application::Get().GetCursor(), Cursor::Default);

    ASSERT_TRUE(Started(c.started, 20000)) << "the stand-in did not start";
    const std::string self = zorn::test::ReadBytes(c.started / "started.txt");
    EXPECT_TRUE(fs::equivalent(fs::path(zorn::Utf8ToUtf16(self)), c.started / "TeamViewer.exe"))
        << self;
    for (const auto& folder : c.installed) {
      if (folder != c.started) {
        EXPECT_FALSE(fs::exists(folder / "started.txt"));
      }
    }
  }
}

TEST_F(RemoteSupport, WithoutTheToolTheSupportPageOpensInTheBrowser) {
  forward_ = false;  // the address is recorded, no browser is started
  Click(IDYES);
  ASSERT_EQ(requests_.size(), 1u);
  const ShellExecuteRequest& r = requests_[0];
  EXPECT_EQ(r.owner, nullptr);
  EXPECT_EQ(r.verb, u"");
  EXPECT_EQ(r.file, cs_SupportPageBase + u"/자료실/?uid=64&mod=document&pageid=1");
  EXPECT_EQ(r.parameters, u"");
  EXPECT_EQ(r.directory, u"");
  EXPECT_EQ(r.show, SW_SHOWNORMAL);
  EXPECT_EQ(Application::Get().GetCursor(), Cursor::Default);
}

TEST_F(RemoteSupport, TheCursorIsRestoredWhenTheShellFails) {
  std::optional<Cursor> during;
  SetShellExecutor([&](const ShellExecuteRequest&) {
    during = Application::Get().GetCursor();
    throw zorn::Error(u"the shell failed");
  });
  const auto boxes = Click(IDYES);  // the question, then the default error box
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, u"the shell failed");
  EXPECT_EQ(during, Cursor::Wait);
  EXPECT_EQ(Application::Get().GetCursor(), Cursor::Default);
}

}  // namespace
