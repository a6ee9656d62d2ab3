// The installation run without a window: a recording host stands where the window or the
// unattended mode stands, against the FTP test servers. The ETS program needs neither the
// system archive nor the fonts, so a run is the library, one archive, its keys, its link and
// its updater.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "FtpTestServers.h"
#include "base/Error.h"
#include "release/Crypto.h"
#include "release/ReleaseCheck.h"
#include "run/InstallRun.h"
#include "run/ShellExecutePort.h"
#include "settings/CM_CVar.h"
#include "settings/CM_GVar.h"
#include "sys/win.h"

#include <shlobj.h>
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace zorn::run;

// The program number the plans carry. The names the tests expect from such a run are
// zorn_Ets9.Zip, zorn_Ets9.lnk and zorn_EtsUpdate.EXE, so another number needs other served files
// and another link to clean up.
constexpr int kEts = 4;
const fs::path kFixtures = ZORN_FIXTURE_DIR;

// Everything the run asks of its host, in order, with scripted answers.
class RecordingHost : public RunHost {
 public:
  explicit RecordingHost(int retries = 0) : retries_(retries) {
    // The handler captures this, so the host has to stay at the address where it was built. With
    // stopAtWork = 3, events 1 and 2 pass; event 3 sets stop, aborts the client and throws. The
    // flag stays set, so a further work event would throw again.
    client_.OnWork = [this](zorn::net::WorkMode, int64_t) {
      ++works;
      if (stopAtWork > 0 && works >= stopAtWork) stop = true;
      if (stop) {
        client_.Abort();
        throw zorn::AbortError();
      }
    };
  }

  bool AskRetry(const std::u16string& question) override {
    events.push_back(u"retry? " + question);
    // The count drops after the comparison: 1 answers yes, then no; the default 0 answers no at
    // once, and going below zero still means no.
    return retries_-- > 0;
  }
  bool AskToAllow(const std::u16string& question) override {
    events.push_back(u"allow? " + question);
    // Permission is refused, but the question stays in the events for a test to find.
    return false;
  }
  void Notice(NoticeKind, const std::u16string& text) override {
    // The kind is dropped, so tests can tell notices apart by their text only.
    events.push_back(u"notice " + text);
  }
  void Phase(RunPhase phase) override {
    events.push_back(phase == RunPhase::Working ? u"working" : u"transferring");
  }
  void Step(const std::u16string& text) override { events.push_back(u"step " + text); }
  void Status(const std::u16string&) override {}
  void FileSize(double bytes) override { fileSizes.push_back(bytes); }
  void TotalSize(double bytes) override { totalSizes.push_back(bytes); }
  // The same flag the work handler sets, so the run still finds the stop asked for after the
  // exception has unwound the transfer.
  bool StopRequested() override { return stop; }
  void Stopped() override { events.push_back(u"stopped"); }
  void AttemptBegins() override { events.push_back(u"attempt"); }
  zorn::net::FtpClient& FileClient() override { return client_; }
  HWND Owner() override { return nullptr; }

  bool Saw(const std::u16string& event) const {
    return std::find(events.begin(), events.end(), event) != events.end();
  }
  // Matches the beginning of an event, where Saw needs the whole text: "retry?" counts the
  // questions whatever they ask.
  int Count(std::u16string_view prefix) const {
    return static_cast<int>(std::count_if(events.begin(), events.end(),
                                          [&](const auto& e) { return e.starts_with(prefix); }));
  }

  std::vector<std::u16string> events;
  std::vector<double> fileSizes, totalSizes;
  int works = 0;
  int stopAtWork = 0;  // above 0: a stop is asked for at that work event
  bool stop = false;

 private:
  zorn::net::FtpClient client_;
  int retries_;
};

// A file that cannot be opened reads as an empty string, so a transfer log that does not exist yet
// simply counts no transfers.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Hex(const zorn::release::Digest& digest) {
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (unsigned char b : digest) {
    // High half first, in lower case: the byte 0xA7 becomes "a7".
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

class Run : public testing::Test {
 protected:
  void SetUp() override {
    // Requests to start a program are recorded here instead of being carried out. The lambda
    // points into this fixture, so TearDown has to put the previous executor back before the
    // fixture is destroyed.
    previousExecutor_ =
        SetShellExecutor([this](const ShellExecuteRequest& r) { started_.push_back(r); });
    installDir_ = zorn::test::FtpServerRoot() / "ftpdown" / "ASP" / "zorn_Install";
    Serve("ZipLib190.dll", "library bytes");
    Serve("zorn_Ets9.Zip", ReadAll(kFixtures / "basic.zip"));
    cs_ReleaseKey.clear();
  }
  void TearDown() override {
    SetShellExecutor(previousExecutor_);
    // The server folder outlives the test, and a list left there would hold digests of files the
    // next test may replace. Removing a name that is not there is no error.
    for (const char* name : {"ZipLib190.dll", "zorn_Ets9.Zip", "zorn_Install.sha256"})
      fs::remove(installDir_ / name);
    RemoveLink();
  }

  // The link lands on the real desktop, outside the temporary folders, so nothing else would clean
  // it up.
  static void RemoveLink() {
    wchar_t desktop[MAX_PATH] = {};
    if (::SHGetSpecialFolderPathW(nullptr, desktop, CSIDL_DESKTOPDIRECTORY, FALSE))
      fs::remove(fs::path(desktop) / "zorn_Ets9.lnk");
  }

  void Serve(const std::string& name, const std::string& bytes) {
    // Opening truncates, so a test can replace what SetUp served. The stream closes at the end of
    // the statement, which puts the bytes on disk before a run asks for them.
    std::ofstream(installDir_ / name, std::ios::binary) << bytes;
  }

  RunPlan Plan(std::string_view server = "plain") const {
    RunPlan plan;
    plan.program = kEts;
    plan.server = {u"127.0.0.1", zorn::test::FtpServerPort(server), zorn::test::kFtpUser,
                   zorn::test::kFtpPassword, true};
    plan.installRoot = u"C:\\";
    plan.programDir = program_.Folder();
    plan.modulesDir = program_.Folder() + u"Modules\\";
    plan.workDir = work_.Folder();
    return plan;
  }

  // The RETR lines of the servers' transfer log for one file.
  static int Retrieved(const std::string& name) {
    const std::string log = ReadAll(zorn::test::FtpServerRoot().parent_path() / "transfers.log");
    int count = 0;
    // Without a closing newline end is npos, and substr then takes the rest of the log. The slash
    // keeps a longer name that merely ends in this one from counting.
    for (size_t at = 0; (at = log.find("RETR", at)) != std::string::npos; ++at) {
      const size_t end = log.find('\n', at);
      if (log.substr(at, end - at).find("/" + name) != std::string::npos) ++count;
    }
    return count;
  }

  fs::path installDir_;
  zorn::test::TempFolder program_, work_;
  std::vector<ShellExecuteRequest> started_;
  ShellExecutor previousExecutor_;
};

TEST_F(Run, InstallsWithoutAWindowAndLeavesNoArchiveInTheWorkFolder) {
  RecordingHost host;
  const RunOutcome outcome = RunInstall(Plan(), host);
  ASSERT_EQ(outcome.result, RunResult::Installed) << zorn::Utf16ToUtf8(outcome.reason);
  EXPECT_TRUE(fs::exists(program_.Path() / "ZipLib190.dll"));
  EXPECT_TRUE(fs::exists(program_.Path() / "dir" / "sub" / "c.dat"));
  EXPECT_TRUE(fs::is_empty(work_.Path()));
  EXPECT_EQ(host.events.front(), u"working");
  EXPECT_TRUE(host.Saw(u"transferring"));
  EXPECT_EQ(host.Count(u"retry?"), 0);
  EXPECT_EQ(host.Count(u"notice"), 0);
  // The bar's maxima: -1 plus the archive's size, as the routines count.
  ASSERT_FALSE(host.totalSizes.empty());
  EXPECT_DOUBLE_EQ(host.totalSizes.back(),
                   static_cast<double>(fs::file_size(kFixtures / "basic.zip")) - 1);
  // The updater by its full path, in the program folder, after everything else.
  ASSERT_EQ(started_.size(), 1u);
  EXPECT_EQ(started_[0].file, program_.Folder() + u"zorn_EtsUpdate.EXE");
  EXPECT_EQ(started_[0].directory, program_.Folder());
  // The keys name the plan's server with its numeric port.
  wchar_t port[16] = {};
  ::GetPrivateProfileStringW(L"CONFIG", L"FTP_PORT", L"", port, 16,
                             zorn::sys::WP(program_.Folder() + u"zorn_Update.ini"));
  EXPECT_EQ(zorn::sys::U(port), zorn::U16(std::to_string(zorn::test::FtpServerPort("plain"))));
}

TEST_F(Run, TheReleaseListIsFetchedOnceARun) {
  std::string list;
  for (const char* name : {"ZipLib190.dll", "zorn_Ets9.Zip"}) {
    // A new hash for each file, or the second digest would cover both files' bytes.
    zorn::release::Sha256 hash;
    const std::string bytes = ReadAll(installDir_ / name);
    hash.Update(bytes.data(), bytes.size());
    list += Hex(hash.Finish()) + "  " + name + "\n";
  }
  Serve("zorn_Install.sha256", list);
  // The log also holds earlier tests' transfers, so only the difference belongs to this run.
  const int before = Retrieved("zorn_Install.sha256");
  RecordingHost host;
  ASSERT_EQ(RunInstall(Plan(), host).result, RunResult::Installed);
  EXPECT_EQ(Retrieved("zorn_Install.sha256") - before, 1);
}

TEST_F(Run, AFailedDownloadAsksTheRetryQuestionAndFailsWithItsReason) {
  // The library is still served, so the archive is the only download that can fail.
  fs::remove(installDir_ / "zorn_Ets9.Zip");
  RecordingHost host(1);  // yes once, then no
  const RunOutcome outcome = RunInstall(Plan(), host);
  EXPECT_EQ(outcome.result, RunResult::Failed);
  EXPECT_FALSE(outcome.reason.empty());
  EXPECT_EQ(host.Count(u"retry?"), 2);
  EXPECT_EQ(host.Count(u"attempt"), 2);  // the retry's attempt, on the open connection
  EXPECT_TRUE(started_.empty());
  EXPECT_FALSE(fs::exists(program_.Path() / "zorn_Update.ini"));
}

TEST_F(Run, AStopEndsTheRunStoppedAndKeepsThePartForLater) {
  Serve("zorn_Ets9.Zip", ReadAll(kFixtures / "large.zip"));  // 1.5 MB at 256 KiB/s
  RecordingHost host;
  // The third work event has to fall within the archive's transfer, which takes about six seconds
  // at this rate. Any earlier and there would be no part to keep; after its end the archive would
  // be whole.
  host.stopAtWork = 3;
  const RunOutcome outcome = RunInstall(Plan("throttled"), host);
  EXPECT_EQ(outcome.result, RunResult::Stopped);
  EXPECT_TRUE(host.Saw(u"stopped"));
  EXPECT_EQ(host.Count(u"retry?"), 0);  // a stop that stays asked for is not retried
  EXPECT_TRUE(started_.empty());
  // The unfinished bytes may exist only under the .part name; under the archive's own name they
  // would pass for a complete download.
  EXPECT_FALSE(fs::exists(work_.Path() / "zorn_Ets9.Zip"));
  EXPECT_TRUE(fs::exists(work_.Path() / "zorn_Ets9.Zip.part"));
}

TEST_F(Run, NoFileServerEndsTheRunWithTheConnectionBox) {
  RecordingHost host;
  const RunOutcome outcome = RunInstall(Plan("refused"), host);
  EXPECT_EQ(outcome.result, RunResult::Failed);
  EXPECT_EQ(host.Count(u"notice 파일 서버에 연결 할 수 없습니다."), 1);
  // Without a connection the run reports once and ends; the retry question belongs to a failed
  // download.
  EXPECT_EQ(host.Count(u"retry?"), 0);
}

}  // namespace
