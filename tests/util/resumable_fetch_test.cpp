// Downloads over broken links, against pyftpdlib servers with faults of their own
// (with-ftp-servers): the file arrives whole or not at all, an old target is never touched
// before the download is complete, and a part is never spliced onto a changed file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "FtpRoutinesFixture.h"
#include "base/Error.h"
#include "base/utf.h"
#include "util/ResumableFetch.h"

namespace zorn::test {
namespace {

namespace fs = std::filesystem;
using zorn::net::FtpStatus;

constexpr size_t kBig = 8 * 1024 * 1024;  // big.bin

// Also records the commands sent, the status texts and the work events.
class ResumableFetchTest : public FtpRoutinesFixture {
 protected:
  ResumableFetchTest() {
    WatchTransfers();
    client.OnStatus = [this](FtpStatus, const std::u16string& text) { statuses.push_back(text); };
  }

  // A download as the run asks for it; figures receives the offset it resumed from.
  bool Fetch(const std::u16string& remote, const fs::path& local) {
    sent.clear();
    statuses.clear();
    counts.clear();
    begins = ends = 0;
    figures = {};
    return FtpFetchFile(u"", u"", u"", u"", kFtpInstallDir, remote, local.u16string(), true, true,
                        &client, &figures);
  }
  std::vector<std::string> Sent(std::string_view verb) const {
    std::vector<std::string> found;
    for (const auto& s : sent)
      if (s.starts_with(verb)) found.push_back(s);
    return found;
  }
  bool Shows(const std::u16string& status) const {
    return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
  }
  // The files beside the target, the target included.
  std::vector<std::string> FilesIn(const fs::path& folder) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::vector<std::u16string> statuses;
  zorn::util::FetchFigures figures;
};

// A connection lost in the middle: the transfer goes on where it stopped (REST at the bytes
// held), over the same control connection or a new one, and the file arrives whole. The
// listeners see one piece of work whose counts never go back; the old target stays as it was
// until the end. Without REST the file starts over and still arrives whole.
TEST_F(ResumableFetchTest, ACutTransferGoesOnWhereItStopped) {
  const struct {
    const char* kind;
    bool passive;
    const char* rest;  // the REST command expected, empty: none
    bool reconnects;
  } cases[] = {
      {"drop90", true, "REST 7549747", false},
      {"drop90", false, "REST 7549747", false},
      {"dropcontrol", true, "REST 7549747", true},
      {"dropcontrol", false, "REST 7549747", true},
      {"norest", true, "", false},
      {"tlsdrop90", true, "REST 7549747", false},  // the same over TLS
      {"tlsdrop90", false, "REST 7549747", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + (c.passive ? " passive" : " active"));
    ASSERT_TRUE(Connect(c.kind, c.passive));
    EXPECT_EQ(client.Protected(), std::string_view(c.kind).starts_with("tls"));
    const fs::path target = temp.Path() / c.kind / (c.passive ? "p" : "a") / "zorn_ERP10.Zip";
    fs::create_directories(target.parent_path());
    zorn::test::WriteBytes(target, "the installed file");
    ASSERT_TRUE(Fetch(u"big.bin", target));
    EXPECT_TRUE(zorn::test::ReadBytes(target) == PatternBytes(kBig));
    EXPECT_EQ(FilesIn(target.parent_path()), std::vector<std::string>{"zorn_ERP10.Zip"});
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(counts.back(), static_cast<int64_t>(kBig));
    EXPECT_TRUE(Shows(u"재연결 중 (1)"));
    EXPECT_EQ(Sent("RETR big.bin").size(), 2u);
    if (*c.rest) {
      EXPECT_EQ(Sent("REST"), std::vector<std::string>{c.rest});
      EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    }
    EXPECT_EQ(Sent("USER").size(), c.reconnects ? 1u : 0u);
    EXPECT_EQ(client.Passive, c.passive);  // the mode that worked
    EXPECT_EQ(figures.resumedFrom, 0);     // no part of an earlier download was continued
  }
  EXPECT_TRUE(shown.empty());
}

// Every transfer loses its connection after half of what is left: each attempt brings new
// bytes, so the download goes on until the file is whole.
TEST_F(ResumableFetchTest, DropsAtEveryHalfStillEndWithTheWholeFile) {
  ASSERT_TRUE(Connect("drophalf"));
  const fs::path target = temp.Path() / "binary.bin";
  ASSERT_TRUE(Fetch(u"binary.bin", target));
  EXPECT_EQ(zorn::test::ReadBytes(target), PatternBytes(70000));
  EXPECT_GT(Sent("REST").size(), 10u);
  EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
}

// Three attempts in a row without a new byte: the download gives up, the old target stays,
// the part is kept; the next download, on a server that serves the same file, continues it.
TEST_F(ResumableFetchTest, GivesUpAfterThreeFruitlessAttemptsAndTheNextRunContinues) {
  ASSERT_TRUE(Connect("dropforever"));
  const fs::path target = temp.Path() / "binary.bin";
  zorn::test::WriteBytes(target, "the installed file");
  EXPECT_FALSE(Fetch(u"binary.bin", target));
  EXPECT_EQ(zorn::test::ReadBytes(target), "the installed file");
  EXPECT_TRUE(Shows(u"재연결 중 (3)"));
  EXPECT_FALSE(Shows(u"재연결 중 (4)"));
  EXPECT_EQ(Sent("RETR binary.bin").size(), 4u);  // the first transfer and three attempts
  EXPECT_EQ(fs::file_size(temp.Path() / "binary.bin.part"), 35000u);
  ASSERT_EQ(shown.size(), 1u) << zorn::Utf16ToUtf8(shown.back());

  ASSERT_TRUE(Connect("plain"));
  ASSERT_TRUE(Fetch(u"binary.bin", target));
  EXPECT_EQ(Sent("REST"), std::vector<std::string>{"REST 35000"});
  EXPECT_EQ(figures.resumedFrom, 35000);  // for the installation log
  EXPECT_GE(*std::min_element(counts.begin(), counts.end()), 35000);  // the bars go on from there
  EXPECT_EQ(zorn::test::ReadBytes(target), PatternBytes(70000));
  EXPECT_EQ(FilesIn(temp.Path()), std::vector<std::string>{"binary.bin"});
}

// A server without REST that loses every transfer half-way: each attempt starts over from 0
// and gets no further than the one before, so the download ends with the server's error after
// the first transfer, the refused REST and three more attempts, not in an endless loop. The
// next run, on the same server, ends the same way.
TEST_F(ResumableFetchTest, AServerWithoutRestThatKeepsDroppingEndsInBoundedAttempts) {
  ASSERT_TRUE(Connect("norestdrop"));
  const fs::path target = temp.Path() / "binary.bin";
  zorn::test::WriteBytes(target, "the installed file");
  for (const int run : {1, 2}) {
    SCOPED_TRACE(run);
    shown.clear();
    EXPECT_FALSE(Fetch(u"binary.bin", target));
    EXPECT_EQ(zorn::test::ReadBytes(target), "the installed file");
    // The first run's first transfer starts at 0 and brings half; every later one (the second
    // run's first included) asks for REST at the half, is refused and starts over.
    EXPECT_EQ(Sent("REST"), std::vector<std::string>{"REST 35000"});
    EXPECT_EQ(Sent("RETR binary.bin").size(), run == 1 ? 4u : 3u);
    EXPECT_TRUE(Shows(u"재연결 중 (3)"));
    EXPECT_FALSE(Shows(u"재연결 중 (4)"));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], u"Connection dropped; transfer aborted.");  // the server's 426
  }
}

// A stop keeps the part; the retry continues it while the server's size and time are the
// same, and starts over when the file changed or the server tells no time.
TEST_F(ResumableFetchTest, ARetryContinuesOnlyAnUnchangedFile) {
  const fs::path served = zorn::test::FtpServerRoot() / "ftpdown/ASP/zorn_Install" / "changing.bin";
  const auto stamp = fs::last_write_time(served.parent_path() / "big.bin");
  const struct {
    const char* kind;
    bool change;
    bool continues;
  } cases[] = {{"throttled", false, true}, {"throttled", true, false}, {"nomdtm", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + (c.change ? " changed" : ""));
    zorn::test::WriteBytes(served, PatternBytes(1 << 20));
    fs::last_write_time(served, stamp);
    ASSERT_TRUE(Connect(c.kind));
    const fs::path target = temp.Path() / c.kind / (c.change ? "c" : "s") / "changing.bin";
    fs::create_directories(target.parent_path());
    stop_at = 300000;
    EXPECT_FALSE(Fetch(u"changing.bin", target));
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(shown.back(), u"Operation aborted");
    const fs::path part = target.string() + ".part";
    const int64_t held = fs::exists(part) ? static_cast<int64_t>(fs::file_size(part)) : 0;

    std::string now = PatternBytes(1 << 20);
    if (c.change) {
      std::reverse(now.begin(), now.end());
      zorn::test::WriteBytes(served, now);
      fs::last_write_time(served, stamp + std::chrono::seconds(5));
    }
    ASSERT_TRUE(Fetch(u"changing.bin", target));
    EXPECT_TRUE(zorn::test::ReadBytes(target) == now);
    EXPECT_EQ(Sent("REST").size(), c.continues ? 1u : 0u);
    EXPECT_EQ(counts.front() >= 300000, c.continues);
    EXPECT_EQ(figures.resumedFrom, c.continues ? held : 0);  // for the installation log
    EXPECT_EQ(FilesIn(target.parent_path()), std::vector<std::string>{"changing.bin"});
  }
}

// The server closed the idle connection (its time-out) while the run waited: the next call
// finds out with NOOP and connects again to the same server in the mode that worked, whatever
// the passive flag says, and over TLS again when the connection was protected.
TEST_F(ResumableFetchTest, AConnectionTheServerClosedIsMadeAgainAsItWorked) {
  for (const char* kind : {"idle", "tlsidle"}) {
    SCOPED_TRACE(kind);
    const bool tls = std::string_view(kind) == "tlsidle";
    const std::u16string port = FtpServerPortText(kind);
    // The server refuses the first connection of all, so the mode that worked is usually
    // active; the routines below are told the other one, and keep the one that worked.
    ASSERT_TRUE(Connect(kind));
    const bool worked = client.Passive;
    std::this_thread::sleep_for(std::chrono::milliseconds(1600));
    sent.clear();
    EXPECT_EQ(FtpTotalSize(u"127.0.0.1", port, kFtpUser, kFtpPassword, kFtpInstallDir,
                           {u"size1000.bin"}, !worked, true, &client),
              999);
    EXPECT_EQ(Sent("USER").size(), 1u);
    EXPECT_EQ(Sent("AUTH TLS").size(), 1u);
    EXPECT_EQ(client.Protected(), tls);
    std::this_thread::sleep_for(std::chrono::milliseconds(1600));
    const fs::path target = temp.Path() / kind / "size2000.bin";
    fs::create_directories(target.parent_path());
    EXPECT_TRUE(FtpFetchFile(u"127.0.0.1", port, kFtpUser, kFtpPassword, kFtpInstallDir,
                             u"size2000.bin", target.u16string(), !worked, true, &client));
    EXPECT_EQ(zorn::test::ReadBytes(target), PatternBytes(2000));
    EXPECT_EQ(client.Protected(), tls);
    EXPECT_EQ(client.Passive, worked);
    EXPECT_EQ(Sent("PORT").empty(), worked);
    EXPECT_EQ(Sent("PASV").empty(), !worked);
  }
  EXPECT_TRUE(shown.empty());
}

}  // namespace
}  // namespace zorn::test
