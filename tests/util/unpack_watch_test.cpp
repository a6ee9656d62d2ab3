// What an unpack tells its caller: the files it wrote (the installation registers only its
// own controls) and a stop that ends it between two entries.
#include <gtest/gtest.h>

#include <set>

#include "../zip/ExtractTestUtil.h"
#include "run/ContentDigest.h"
#include "util/CM_UpdateFunc.h"

namespace zorn::zip::test {
namespace {

namespace fs = std::filesystem;

// The files under a folder, by their names relative to it ("dir/sub/c.dat").
std::set<std::string> FilesUnder(const fs::path& root) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), root).generic_string());
  return files;
}

// The watch's paths by the same relative names: each one is the target folder, a
// backslash and the entry's name.
std::set<std::string> Relative(const std::vector<std::u16string>& paths,
                               const std::u16string& folder) {
  std::set<std::string> names;
  for (std::u16string path : paths) {
    EXPECT_EQ(path.rfind(folder + u"\\", 0), 0u) << Utf16ToUtf8(path);
    path.erase(0, folder.size() + 1);
    for (char16_t& c : path)
      if (c == u'\\') c = u'/';
    names.insert(Utf16ToUtf8(path));
  }
  return names;
}

TEST(UnpackWatch, NamesEveryFileItWroteAndNoFolder) {
  TempDir dir;
  const std::u16string target = dir / u"target";
  std::unique_ptr<TZipExtractor> none;
  UnpackWatch watch;
  ASSERT_TRUE(UnpackArchive(Fixture("basic.zip"), target, u"", none, watch));
  EXPECT_FALSE(watch.stopped);
  EXPECT_EQ(watch.skipped, u"");
  EXPECT_EQ(Relative(watch.unpacked, target), FilesUnder(dir.Path() / "target"));
  EXPECT_TRUE(Relative(watch.unpacked, target).contains("dir/sub/c.dat"));
}

// An entry that failed is not among the files written. The files written come from the
// extractor's records, which the watch carries: one per entry, the failed one skipped with
// its reason.
TEST(UnpackWatch, LeavesOutTheEntriesNotUnpacked) {
  TempDir dir;
  const std::u16string target = dir / u"target";
  std::unique_ptr<TZipExtractor> none;
  UnpackWatch watch;
  EXPECT_FALSE(UnpackArchive(Fixture("crc_flip.zip"), target, u"", none, watch));
  EXPECT_FALSE(watch.skipped.empty());
  EXPECT_TRUE(Relative(watch.unpacked, target).contains("three.txt"));
  for (const std::u16string& path : watch.unpacked)
    EXPECT_EQ(watch.skipped.find(path.substr(path.rfind(u'\\') + 1) + u": "), std::u16string::npos);

  ASSERT_EQ(watch.outcomes.size(), 3u);
  std::vector<std::u16string> written;
  for (const TZXEntryOutcome& o : watch.outcomes) {
    if (o.action == TZXEntryAction::Written) written.push_back(target + u"\\" + o.name);
  }
  EXPECT_EQ(written, watch.unpacked);
  EXPECT_EQ(watch.outcomes[1].stored, u"two.txt");
  EXPECT_EQ(watch.outcomes[1].action, TZXEntryAction::Skipped);
  EXPECT_EQ(watch.skipped, u"two.txt: " + watch.outcomes[1].reason + u"\r");
}

// A stop asked for while an entry is written ends the unpack once that entry is whole: the
// entries after it are named as not unpacked and are not on the disk.
TEST(UnpackWatch, AStopEndsItAfterTheEntryBeingWritten) {
  TempDir dir;
  const std::u16string target = dir / u"target";
  auto zx = std::make_unique<TZipExtractor>();
  int started = 0;
  zx->OnProgress = [&](TZipExtractor&, TZXProgressDetails& details) {
    if (details.Order() == NewFile) ++started;
  };
  UnpackWatch watch;
  watch.stopRequested = [&] { return started >= 2; };
  EXPECT_FALSE(UnpackArchive(Fixture("basic.zip"), target, u"", zx, watch));
  EXPECT_TRUE(watch.stopped);
  EXPECT_EQ(started, 2);  // no entry began after the stop
  EXPECT_FALSE(watch.skipped.empty());
  EXPECT_LE(watch.unpacked.size(), 2u);
  EXPECT_EQ(Relative(watch.unpacked, target), FilesUnder(dir.Path() / "target"));
}

// With a digest asked for, every file written carries the size and SHA-256 of its bytes as
// they were written: small ones, and a large one written by the background writer.
TEST(UnpackWatch, DigestsEveryFileAsItIsWritten) {
  for (const char* archive : {"basic.zip", "big.zip"}) {
    SCOPED_TRACE(archive);
    TempDir dir;
    const std::u16string target = dir / u"target";
    std::unique_ptr<TZipExtractor> none;
    UnpackWatch watch;
    watch.digest = run::Sha256Digests();
    ASSERT_TRUE(UnpackArchive(Fixture(archive), target, u"", none, watch));
    ASSERT_EQ(watch.contents.size(), watch.unpacked.size());
    for (const std::u16string& path : watch.unpacked) {
      SCOPED_TRACE(Utf16ToUtf8(path));
      const std::string name = Utf16ToUtf8(path.substr(target.size() + 1));
      std::string relative = name;
      for (char& c : relative)
        if (c == '\\') c = '/';
      const std::string bytes = ReadText(dir.Path() / "target" / relative);
      ASSERT_TRUE(watch.contents.contains(path));
      EXPECT_EQ(watch.contents.at(path),
                run::ContentOf({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}));
    }
  }
  // Without one, none.
  TempDir dir;
  std::unique_ptr<TZipExtractor> none;
  UnpackWatch watch;
  ASSERT_TRUE(UnpackArchive(Fixture("basic.zip"), dir / u"target", u"", none, watch));
  EXPECT_TRUE(watch.contents.empty());
}

}  // namespace
}  // namespace zorn::zip::test
