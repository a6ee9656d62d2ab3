// A target volume too small: the extraction writes nothing and fails naming the space needed
// and the space free (an update needs room for its new files beside the old ones); a volume
// that another program fills during the extraction ends it with the partial file removed and
// the remaining entries untried. The volume is a tmpfs of
// 1 MiB that tests/util/with-small-volume mounts (as root); the tests skip where it cannot.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "../zip/ExtractTestUtil.h"
#include "base/Error.h"
#include "util/CM_UpdateFunc.h"
#include "util/PartFile.h"

namespace zorn::zip::test {
namespace {

namespace fs = std::filesystem;

// The mounted folder as this build names it: Wine shows the Unix root as drive Z:.
fs::path MountedVolume() {
  const char* folder = std::getenv("ZORN_SMALL_VOLUME");
  if (!folder) return {};
#ifdef _WIN32
  std::string path = std::string("Z:") + folder;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return fs::path(path);
#else
  return fs::path(folder);
#endif
}

// The volume's folder is a mount point, which Windows (and Wine) present as a folder link;
// root mounted it, as an administrator would, but Wine cannot tell a link's owner.
void TrustTheMount(TZipExtractor& zx) {
  zx.Body().FLinkTrust.madeByAdmin = [](const std::u16string&) { return true; };
}

class SmallVolume : public ::testing::Test {
 protected:
  void SetUp() override {
    if (volume.empty()) {
      const char* why = std::getenv("ZORN_SMALL_VOLUME_SKIP");
      GTEST_SKIP() << (why ? why : "not started through tests/util/with-small-volume");
    }
  }
  void TearDown() override {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(volume, ec)) fs::remove_all(e.path(), ec);
  }

  // What another program does: writes to the volume until it is full.
  void FillVolume() {
    std::ofstream filler(volume / "filler.bin", std::ios::binary);
    const std::string block(64 * 1024, 'f');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) filler.flush();
  }

  const fs::path volume = MountedVolume();
  const fs::path target = volume / "target";
};

TEST_F(SmallVolume, AnArchiveThatDoesNotFitWritesNothing) {
  TZipExtractor zx;
  TrustTheMount(zx);
  Recorder rec(zx);
  EXPECT_EQ(ExtractTo(zx, Fixture("two_mib.zip"), target.u16string()), ZS_NoDiskSpace);
  ASSERT_EQ(rec.boxes.size(), 1u);
  const std::string text = Utf16ToUtf8(rec.boxes[0].text);
  EXPECT_TRUE(text.starts_with("This disk has not enough free space available: 2097152 bytes "
                               "needed in '"))
      << text;
  EXPECT_NE(text.find(" bytes free"), std::string::npos) << text;
  EXPECT_EQ(zx.SuccessCnt(), 0);
  EXPECT_FALSE(fs::exists(target));

  int boxes = 0;
  auto window = std::make_unique<TZipExtractor>();
  TrustTheMount(*window);
  window->OnZipDialog = [&boxes](TZipExtractor&, const std::u16string&, std::u16string&,
                                 int& result, TMsgDlgButtons) {
    ++boxes;
    result = mrOk;
  };
  EXPECT_FALSE(UnpackArchive(Fixture("two_mib.zip"), target.u16string(), u"", window));
  EXPECT_EQ(boxes, 1);
  EXPECT_TRUE(fs::is_empty(target));
}

// 552 KiB fit once. Over the first copy they do not fit again: each old file stays until its
// new version is whole, so the update writes nothing and the first copy stays.
TEST_F(SmallVolume, AnUpdateNeedsRoomForTheNewFilesBesideTheOld) {
  {
    TZipExtractor zx;
    TrustTheMount(zx);
    Recorder rec(zx);
    EXPECT_EQ(ExtractTo(zx, Fixture("fits.zip"), target.u16string()), 0);
    EXPECT_EQ(zx.SuccessCnt(), 3);
    EXPECT_TRUE(rec.boxes.empty());
  }
  const auto written = fs::last_write_time(target / "second.bin");
  TZipExtractor zx;
  TrustTheMount(zx);
  Recorder rec(zx);
  EXPECT_EQ(ExtractTo(zx, Fixture("fits.zip"), target.u16string()), ZS_NoDiskSpace);
  EXPECT_EQ(zx.SuccessCnt(), 0);
  EXPECT_EQ(fs::file_size(target / "second.bin"), 512u * 1024);
  EXPECT_EQ(fs::last_write_time(target / "second.bin"), written);
}

TEST_F(SmallVolume, AVolumeFilledWhileWritingEndsTheExtraction) {
  TZipExtractor zx;
  TrustTheMount(zx);
  Recorder rec(zx);
  bool filled = false;
  zx.OnProgress = [&](TZipExtractor&, TZXProgressDetails& d) {
    if (!filled && d.Order() == EndOfItem && d.ItemNumber() == 1) {  // first.txt written
      filled = true;
      FillVolume();
    }
  };
  EXPECT_EQ(ExtractTo(zx, Fixture("fits.zip"), target.u16string()), ZS_NoDiskSpace);
  EXPECT_EQ(zx.SuccessCnt(), 1);
  EXPECT_TRUE(fs::exists(target / "first.txt"));
  EXPECT_FALSE(fs::exists(target / "second.bin"));  // the partial file is removed
  EXPECT_FALSE(fs::exists(target / "third.txt"));   // and the rest is not tried
  ASSERT_EQ(rec.boxes.size(), 1u);
  EXPECT_NE(rec.boxes[0].text.find(u"second.bin' could not be written ("), std::u16string::npos)
      << Utf16ToUtf8(rec.boxes[0].text);
}

// Staged, the files written before the volume filled up wait beside their targets and go
// with the extractor: the folder is as it was, with no file of the extractor's left.
TEST_F(SmallVolume, AVolumeFilledWhileStagingLeavesTheFolderAsItWas) {
  fs::create_directories(target);
  std::ofstream(target / "first.txt", std::ios::binary) << "installed";
  {
    TZipExtractor zx;
    TrustTheMount(zx);
    Recorder rec(zx);
    zx.SetStaging(true);
    bool filled = false;
    zx.OnProgress = [&](TZipExtractor&, TZXProgressDetails& d) {
      if (!filled && d.Order() == EndOfItem && d.ItemNumber() == 1) {  // first.txt staged
        filled = true;
        FillVolume();
      }
    };
    EXPECT_EQ(ExtractTo(zx, Fixture("fits.zip"), target.u16string()), ZS_NoDiskSpace);
    EXPECT_EQ(ReadText(target / "first.txt"), "installed");
  }
  std::vector<fs::path> left;
  for (const auto& e : fs::directory_iterator(target)) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<fs::path>{"first.txt"});
}

// A download's bytes are written on a thread of their own: a volume that fills up fails
// the download with the system's reason, and the installed target stays as it was.
TEST_F(SmallVolume, ADownloadIntoAFullVolumeFailsAndKeepsTheTarget) {
  fs::create_directories(target);
  const fs::path library = target / "ZipLib190.dll";
  std::ofstream(library, std::ios::binary) << "installed";
  util::PartFile part(library.u16string());
  part.Open(0, util::RemoteStamp{2 * 1024 * 1024, "20261217000000"});
  const std::string piece(100 * 1000, 'x');
  std::string message;
  try {
    for (int k = 0; k < 20; ++k) part.Write(piece.data(), piece.size());
    part.Close();
  } catch (const Error& e) {
    message = e.what();
  }
  part.Discard();
  EXPECT_NE(message.find("Cannot write the file"), std::string::npos) << message;
  EXPECT_EQ(ReadText(library), "installed");
  EXPECT_FALSE(fs::exists(library.string() + ".part"));
}

}  // namespace
}  // namespace zorn::zip::test
