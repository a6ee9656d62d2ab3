// The update of an installed folder against pyftpdlib servers (with-ftp-servers): version 1
// installed as a first run installs it, the server's folder holding a newer version with its
// map and digest list. What the update fetched is read from the client's commands and the
// server's own transfer log; what it left is compared with the newer version unpacked whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <thread>

#include "../util/FtpRoutinesFixture.h"
#include "UpdateTestUtil.h"
#include "base/Error.h"
#include "base/utf.h"
#include "release/Crypto.h"
#include "update/FetchChanged.h"
#include "util/ReleaseFiles.h"

namespace zorn::update::test {
namespace {

// Removes the previous case's folder. Wine lets go of a handle closed by another thread a
// moment after the close (an access refused now and then): tried again for up to two seconds.
void RemoveFolder(const std::filesystem::path& folder) {
  for (int attempt = 0;; ++attempt) {
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    if (!error) return;
    if (attempt == 20) throw std::filesystem::filesystem_error("remove_all", folder, error);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

constexpr char16_t kArchive[] = u"zorn_Test10.Zip";
// What the throttled server (256 KiB a second, its first second at full speed, in blocks of
// 64 KiB) may send past a range before it sees the close.
constexpr int64_t kRangeSlack = 320 * 1024;
constexpr char kArchiveName[] = "zorn_Test10.Zip";

std::string Hex(const release::Digest& d) { return Utf16ToUtf8(release::DigestText(d)); }

class FetchChangedTest : public zorn::test::FtpRoutinesFixture {
 protected:
  FetchChangedTest() {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    site = zorn::test::FtpServerRoot() / "update" / name;
    fs::create_directories(site);
    remote = U16("/update/" + name + "/");
    installed = temp.Path() / "installed";
    work = temp.Path() / "work";
    fs::create_directories(work);
    WatchTransfers();
    progress.planned = [this](int changed, int64_t bytes, const std::u16string& status) {
      planned.push_back({changed, bytes, status});
    };
  }

  // The server's folder: the archive of `version`, the map (of `map_of`, when given), and a
  // digest list naming the archive and, unless told otherwise, the map.
  void Publish(const std::string& version, std::optional<std::string> map_of = std::nullopt,
               bool list_map = true) {
    if (!map_of) map_of = version;
    fs::copy_file(UpdateFixture(version), site / kArchiveName, fs::copy_options::overwrite_existing);
    const std::string archive = zorn::test::ReadBytes(site / kArchiveName);
    std::string list = Hex(release::Sha256Of(archive)) + "  " + kArchiveName + "\n";
    if (!map_of->empty()) {
      const std::string map = FormatArchiveMap(MapOf(UpdateFixture(*map_of)));
      zorn::test::WriteBytes(site / (std::string(kArchiveName) + ".map"), map);
      if (list_map) list += Hex(release::Sha256Of(map)) + "  " + kArchiveName + ".map\n";
    }
    zorn::test::WriteBytes(site / "zorn_Install.sha256", list);
    reference = temp.Path() / ("reference-" + version);
    ASSERT_TRUE(UnpackInto(UpdateFixture(version), reference));
  }

  void InstallFirstVersion() { ASSERT_TRUE(UnpackInto(UpdateFixture("v1.zip"), installed)); }

  bool ConnectTo(std::string_view kind) {
    if (!Connect(kind)) return false;
    client.ChangeDir(remote);
    return true;
  }

  UpdateResult Update() {
    sent.clear();
    counts.clear();
    planned.clear();
    begins = ends = 0;
    const release::ReleaseCheck check = util::FetchReleaseCheck(client, u"");
    return FetchChanged(client, remote, check.Listing(kArchive), installed.u16string(), check,
                        work.u16string(), progress);
  }

  // What the run does with a result: the local archive unpacked into the folder, or the
  // whole archive downloaded and unpacked.
  // The archive is then removed once, without a second try, as the run removes it: a handle
  // that the update's writer or flusher threads kept past their end would refuse it.
  bool UnpackResult(const UpdateResult& result) {
    const fs::path archive = result.used ? fs::path(result.localArchivePath) : work / kArchiveName;
    if (!result.used && !FtpFetchFile(u"", u"", u"", u"", remote, kArchive,
                                      archive.u16string(), true, true, &client))
      return false;
    const bool unpacked = UnpackInto(archive, installed);
    std::error_code error;
    EXPECT_TRUE(fs::remove(archive, error)) << archive << ": " << error.message();
    return unpacked;
  }

  // The installed folder holds the newer version's files (and whatever it held besides).
  void ExpectNewerVersion(const std::vector<std::string>& besides = {}) {
    auto files = FilesUnder(installed);
    for (const std::string& name : besides) {
      EXPECT_EQ(files.count(name), 1u) << name;
      files.erase(name);
    }
    EXPECT_EQ(files, FilesUnder(reference));
  }

  // The REST offsets the client sent.
  std::vector<int64_t> RestOffsets() const {
    std::vector<int64_t> offsets;
    for (const auto& s : sent)
      if (s.starts_with("REST ")) offsets.push_back(std::stoll(s.substr(5)));
    return offsets;
  }

  // The server's transfers of a file of the site: (completed, bytes sent).
  std::vector<std::pair<bool, int64_t>> Served(const std::string& file) const {
    std::vector<std::pair<bool, int64_t>> found;
    std::ifstream log(zorn::test::FtpTransferLog());
    const std::string path = (site / file).generic_string();
    const std::regex line("RETR (.*) completed=([01]) bytes=([0-9]+)");
    for (std::string text; std::getline(log, text);) {
      std::smatch m;
      if (std::regex_search(text, m, line) && m[1].str().ends_with("/update/" + site.filename().string() + "/" + file))
        found.emplace_back(m[2] == "1", std::stoll(m[3]));
    }
    return found;
  }

  // The archive came in ranges only: no transfer of it carried the whole archive, and the
  // server sent at most what the update fetched plus `slack` a transfer (what a range's close
  // lets through from the server's buffers; 0: only that no transfer sent the whole archive).
  void ExpectOnlyRanges(const UpdateResult& result, int64_t slack) const {
    const auto served = Served(kArchiveName);
    ASSERT_FALSE(served.empty());
    int64_t sentInAll = 0;
    for (const auto& [completed, bytes] : served) {
      EXPECT_LT(bytes, result.bytesOfArchive);
      sentInAll += bytes;
    }
    if (slack > 0) {
      EXPECT_LE(sentInAll, result.bytesFetched + slack * static_cast<int64_t>(served.size()));
    }
  }

  // The files left in the work folder.
  std::vector<std::string> WorkFiles() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(work)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path site, installed, work, reference;
  std::u16string remote;
  struct Planned {
    int changed;
    int64_t bytes;
    std::u16string status;
  };
  std::vector<Planned> planned;
  UpdateProgress progress;
};

const MapEntry& EntryOf(const ArchiveMap& map, const std::string& name) {
  for (const MapEntry& e : map.entries)
    if (e.storedName == name) return e;
  throw Error(u"no entry " + U16(name));
}

// One entry changed: only its record and the directory come over the data connections. The
// server has sent somewhat past the record before it sees the close (it sends in blocks of
// 64 KiB, and the throttled server's first second at full speed); more than 1 MB follows the
// record, which the throttled server (256 KiB/s) would take seconds to send.
TEST_F(FetchChangedTest, OneChangedEntryFetchesItsRecordAndTheDirectory) {
  Publish("one.zip");
  InstallFirstVersion();
  ASSERT_TRUE(ConnectTo("throttled")) << Utf16ToUtf8(errors);
  const UpdateResult result = Update();
  ASSERT_TRUE(result.used) << Utf16ToUtf8(result.fallbackReason);
  const ArchiveMap map = MapOf(UpdateFixture("one.zip"));
  const MapEntry& r05 = EntryOf(map, "Reports/r05.txt");
  EXPECT_EQ(result.changedCount, 1);
  EXPECT_EQ(result.entries, 43);
  EXPECT_EQ(result.identicalFiles.size(), 37u);  // 38 files, one changed
  const int64_t map_size = static_cast<int64_t>(FormatArchiveMap(map).size());
  EXPECT_EQ(result.bytesFetched, map_size + map.directory.Length() + r05.record.Length());
  EXPECT_EQ(result.bytesOfArchive, map.archiveSize);
  EXPECT_EQ(RestOffsets(), (std::vector<int64_t>{map.directory.start, r05.record.start}));
  // The run's bars: one piece of work up to the record's bytes, announced first.
  ASSERT_EQ(planned.size(), 1u);
  EXPECT_EQ(planned[0].changed, 1);
  EXPECT_EQ(planned[0].bytes, r05.record.Length());
  EXPECT_EQ(planned[0].status, u"변경된 파일 1개 받는 중");
  EXPECT_EQ(begins, 1);
  EXPECT_EQ(ends, 1);
  ASSERT_FALSE(counts.empty());
  EXPECT_EQ(counts.back(), r05.record.Length());

  const auto served = Served(kArchiveName);
  ASSERT_EQ(served.size(), 2u);
  EXPECT_EQ(served[0], std::make_pair(true, map.directory.Length()));  // to the archive's end
  EXPECT_FALSE(served[1].first);  // stopped, long before the directory
  EXPECT_GE(served[1].second, r05.record.Length());
  EXPECT_LT(served[1].second, map.directory.start - r05.record.start);
  EXPECT_EQ(Served(std::string(kArchiveName) + ".map"), (std::vector<std::pair<bool, int64_t>>{{true, map_size}}));

  EXPECT_EQ(WorkFiles(), std::vector<std::string>{"zorn_Test10.Zip.changed"});
  ASSERT_TRUE(UnpackResult(result));
  ExpectNewerVersion();
  // The connection is still in step after the early close.
  EXPECT_TRUE(client.Alive());
  const std::u16string line = UpdateLogLine(kArchive, result);
  EXPECT_TRUE(line.starts_with(u"update of zorn_Test10.Zip: 1 of 43 entries changed, " +
                               U16(std::to_string(result.bytesFetched)) + u" of " +
                               U16(std::to_string(map.archiveSize)) + u" bytes fetched ("))
      << Utf16ToUtf8(line);
}

// An archive whose files are all installed already (a system archive the release left as it
// was): the map and the directory come, no record; the local archive holds no entry and
// unpacks without error, and every file counts as brought.
TEST_F(FetchChangedTest, NothingChangedFetchesTheMapAndTheDirectoryOnly) {
  Publish("v1.zip");
  InstallFirstVersion();
  ASSERT_TRUE(ConnectTo("plain")) << Utf16ToUtf8(errors);
  const UpdateResult result = Update();
  ASSERT_TRUE(result.used) << Utf16ToUtf8(result.fallbackReason);
  const ArchiveMap map = MapOf(UpdateFixture("v1.zip"));
  EXPECT_EQ(result.changedCount, 0);
  EXPECT_EQ(result.bytesFetched,
            static_cast<int64_t>(FormatArchiveMap(map).size()) + map.directory.Length());
  EXPECT_EQ(RestOffsets(), std::vector<int64_t>{map.directory.start});
  ASSERT_EQ(planned.size(), 1u);
  EXPECT_EQ(planned[0].bytes, 0);
  ASSERT_TRUE(UnpackResult(result));
  ExpectNewerVersion();
}

// Files the user changed or removed are entries to fetch again, like the version's own change.
TEST_F(FetchChangedTest, FilesTheUserChangedAreFetchedAgain) {
  Publish("one.zip");
  InstallFirstVersion();
  std::string data = zorn::test::ReadBytes(installed / "Data" / "d03.txt");
  data[10] ^= 1;
  zorn::test::WriteBytes(installed / "Data" / "d03.txt", data);
  fs::remove(installed / "Reports" / "r10.txt");
  ASSERT_TRUE(ConnectTo("throttled")) << Utf16ToUtf8(errors);
  const UpdateResult result = Update();
  ASSERT_TRUE(result.used) << Utf16ToUtf8(result.fallbackReason);
  EXPECT_EQ(result.changedCount, 3);
  ExpectOnlyRanges(result, kRangeSlack);
  ASSERT_TRUE(UnpackResult(result));
  ExpectNewerVersion();
}

// A new entry comes (its new folder with it); an entry the version dropped leaves its file
// alone, as a whole unpack would.
TEST_F(FetchChangedTest, NewEntriesComeAndRemovedOnesStay) {
  Publish("addremove.zip");
  InstallFirstVersion();
  ASSERT_TRUE(ConnectTo("throttled")) << Utf16ToUtf8(errors);
  const UpdateResult result = Update();
  ASSERT_TRUE(result.used) << Utf16ToUtf8(result.fallbackReason);
  EXPECT_EQ(result.changedCount, 2);  // New/ and New/added.txt
  ExpectOnlyRanges(result, kRangeSlack);
  ASSERT_TRUE(UnpackResult(result));
  ExpectNewerVersion({"old.txt"});
}

// Whatever stands in the update's way, the whole archive follows and the result is the same.
TEST_F(FetchChangedTest, WithoutAUsableMapOrRestTheWholeArchiveFollows) {
  struct Case {
    const char* what;
    const char* kind;
    const char* version;
    const char* map_of;  // "": no map on the server
    bool list_map;
    const char16_t* reason;
  } cases[] = {
      {"no map", "plain", "one.zip", "", true, u"no map"},
      {"a map of another archive", "plain", "one.zip", "v1.zip", true, u"another archive"},
      {"a map the list does not name", "plain", "one.zip", "one.zip", false,
       u"does not name zorn_Test10.Zip.map"},
      {"a server without REST", "restless", "one.zip", "one.zip", true, u"REST"},
      {"every entry changed", "plain", "every.zip", "every.zip", true, u"more than half"},
      {"a map changed after the list was made", "plain", "one.zip", "one.zip", true,
       u"does not match the digest list"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RemoveFolder(installed);
    RemoveFolder(work);
    fs::create_directories(work);
    for (const auto& e : fs::directory_iterator(site)) fs::remove(e.path());
    Publish(c.version, std::string(c.map_of), c.list_map);
    if (std::string_view(c.what).starts_with("a map changed")) {
      const fs::path map = site / (std::string(kArchiveName) + ".map");
      std::string bytes = zorn::test::ReadBytes(map);
      bytes[bytes.size() / 2] ^= 1;
      zorn::test::WriteBytes(map, bytes);
    }
    InstallFirstVersion();
    ASSERT_TRUE(ConnectTo(c.kind)) << Utf16ToUtf8(errors);
    const UpdateResult result = Update();
    EXPECT_FALSE(result.used);
    EXPECT_NE(result.fallbackReason.find(c.reason), std::u16string::npos)
        << Utf16ToUtf8(result.fallbackReason);
    EXPECT_TRUE(WorkFiles().empty());
    EXPECT_TRUE(UpdateLogLine(kArchive, result).ends_with(u"; the whole archive is downloaded"));
    ASSERT_TRUE(UnpackResult(result));
    ExpectNewerVersion();
    client.Disconnect();
  }
}

// A damaged range (here: every transfer after REST arrives with its first byte changed) is
// refused before anything is unpacked; the whole archive, fetched without REST, is whole.
TEST_F(FetchChangedTest, ADamagedRangeIsRefusedAndTheWholeArchiveFollows) {
  Publish("one.zip");
  InstallFirstVersion();
  ASSERT_TRUE(ConnectTo("restdamage")) << Utf16ToUtf8(errors);
  const auto before = FilesUnder(installed);
  const UpdateResult result = Update();
  EXPECT_FALSE(result.used);
  EXPECT_NE(result.fallbackReason.find(u"fails its check"), std::u16string::npos)
      << Utf16ToUtf8(result.fallbackReason);
  EXPECT_EQ(FilesUnder(installed), before);
  EXPECT_TRUE(WorkFiles().empty());
  ASSERT_TRUE(UnpackResult(result));
  ExpectNewerVersion();
}

// The archive on the server differs from the one the list and the map name, inside the
// changed entry's record: that record fails its check, and the whole download is refused by
// the list as well; nothing installed changes.
TEST_F(FetchChangedTest, ARecordThatIsNotTheMapsIsRefused) {
  Publish("one.zip");
  InstallFirstVersion();
  const ArchiveMap map = MapOf(UpdateFixture("one.zip"));
  const MapEntry& r05 = EntryOf(map, "Reports/r05.txt");
  std::string archive = zorn::test::ReadBytes(site / kArchiveName);
  archive[static_cast<size_t>(r05.record.start + 100)] ^= 1;
  zorn::test::WriteBytes(site / kArchiveName, archive);
  ASSERT_TRUE(ConnectTo("plain")) << Utf16ToUtf8(errors);
  const auto before = FilesUnder(installed);
  const UpdateResult result = Update();
  EXPECT_FALSE(result.used);
  EXPECT_NE(result.fallbackReason.find(u"Reports/r05.txt fails its check"), std::u16string::npos)
      << Utf16ToUtf8(result.fallbackReason);
  EXPECT_FALSE(UnpackResult(result));
  EXPECT_EQ(FilesUnder(installed), before);
}

// A stop in the middle of the ranges keeps what came; the retry continues the range it was
// in (REST where it stopped) and fetches nothing twice.
TEST_F(FetchChangedTest, AStopInTheRangesThenARetryResumes) {
  Publish("several.zip");
  InstallFirstVersion();
  const ArchiveMap map = MapOf(UpdateFixture("several.zip"));
  const MapEntry& first = EntryOf(map, "Reports/r01.txt");
  const MapEntry& second = EntryOf(map, "Lib/core2.dat");
  const MapEntry& third = EntryOf(map, "Data/d10.txt");
  ASSERT_TRUE(ConnectTo("throttled")) << Utf16ToUtf8(errors);
  stop_at = first.record.Length() + 1;  // in the second range
  EXPECT_THROW(Update(), AbortError);
  const std::vector<std::string> kept = WorkFiles();
  EXPECT_TRUE(std::any_of(kept.begin(), kept.end(),
                          [](const std::string& n) { return n.ends_with(".part"); }));
  const int64_t held_before = counts.back() - first.record.Length();
  ASSERT_GT(held_before, 0);

  const UpdateResult result = Update();
  ASSERT_TRUE(result.used) << Utf16ToUtf8(result.fallbackReason);
  EXPECT_EQ(result.changedCount, 3);
  // Neither the directory nor the first range again; the second from where it stopped.
  const std::vector<int64_t> rest = RestOffsets();
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_GT(rest[0], second.record.start);
  EXPECT_LT(rest[0], second.record.end);
  EXPECT_EQ(rest[1], third.record.start);
  EXPECT_EQ(result.bytesResumed, map.directory.Length() + first.record.Length() +
                                     (rest[0] - second.record.start));
  // Both runs' transfers: the stopped one's too.
  UpdateResult both = result;
  both.bytesFetched += result.bytesResumed;
  ExpectOnlyRanges(both, kRangeSlack);
  EXPECT_EQ(WorkFiles(), std::vector<std::string>{"zorn_Test10.Zip.changed"});
  ASSERT_TRUE(UnpackResult(result));
  ExpectNewerVersion();
}

// A link cut in every range (the server drops each transfer after REST once, after 1000
// bytes): each goes on where it stopped.
TEST_F(FetchChangedTest, ACutLinkContinuesTheRange) {
  Publish("several.zip");
  InstallFirstVersion();
  const ArchiveMap map = MapOf(UpdateFixture("several.zip"));
  ASSERT_TRUE(ConnectTo("droprest")) << Utf16ToUtf8(errors);
  const UpdateResult result = Update();
  ASSERT_TRUE(result.used) << Utf16ToUtf8(result.fallbackReason);
  std::vector<int64_t> expected;
  for (const ByteRange range : {map.directory, EntryOf(map, "Reports/r01.txt").record,
                                EntryOf(map, "Lib/core2.dat").record,
                                EntryOf(map, "Data/d10.txt").record}) {
    expected.push_back(range.start);
    expected.push_back(range.start + 1000);
  }
  EXPECT_EQ(RestOffsets(), expected);
  ExpectOnlyRanges(result, 0);  // unthrottled: a continued range runs on in the buffers
  ASSERT_TRUE(UnpackResult(result));
  ExpectNewerVersion();
}

}  // namespace
}  // namespace zorn::update::test
