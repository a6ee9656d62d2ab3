// The file-system port's open files on the real file system (natively, and under Wine): a
// round trip through write, seek, cut and read, what an open tells of its file, the
// dispositions and the reason a failed open leaves.
#include <gtest/gtest.h>

#include "../support/TempFolder.h"
#include "fs/FsFile.h"
#include "fs/FsPort.h"

namespace zorn::fs::test {
namespace {

namespace stdfs = std::filesystem;
using zorn::test::ReadBytes;
using zorn::test::TempFolder;
using zorn::test::WriteBytes;

// Each test works in a TempFolder of its own and reaches it by two ways: the port gets the UTF-16
// path from Inside(), while ReadBytes, WriteBytes and std::filesystem set up or check the same
// file from outside. So what the port reports is held against what is really on the disk. Opens
// that must succeed print LastError() when they do not.
constexpr uint32_t kAttrHidden = 0x02;
// 2024-05-06 07:08:10 UTC as a FILETIME (whole seconds, as every file system keeps them).
constexpr uint64_t kSomeTime = 133594528900000000ULL;

TEST(File, WritesSeeksCutsAndReadsBackWhatItWrote) {
  TempFolder temp;
  const std::u16string path = temp.Inside(u"자료 😀.bin");
  {
    // The file's bytes go from "0123456789" to "01ab456789" by the write at offset 2, then to
    // "01ab45" by the cut and "01ab45Z" by the last write. Seek's second argument counts from the
    // start (0), the current position (1) or the end (2), and it returns the new offset.
    File out = File::Open(path, Access::ReadWrite, Share::None, Disposition::CreateAlways);
    ASSERT_TRUE(out.IsOpen()) << LastError();
    EXPECT_EQ(out.Write("0123456789", 10), 10);
    EXPECT_EQ(out.Seek(2, 0), 2);
    EXPECT_EQ(out.Write("ab", 2), 2);
    EXPECT_EQ(out.Seek(-1, 2), 9);
    char last = 0;
    EXPECT_EQ(out.Read(&last, 1), 1);
    EXPECT_EQ(last, '9');
    EXPECT_TRUE(out.CutAt(6));
    // The read left the position at 10, so 6 here shows that CutAt also moves it to the new end.
    // Without that, "Z" would land beyond the cut and leave a gap.
    EXPECT_EQ(out.Seek(0, 1), 6);
    EXPECT_EQ(out.Write("Z", 1), 1);
    // The time is set after the last write, since a later write would put the current time in its
    // place.
    EXPECT_TRUE(out.SetTimes(nullptr, nullptr, &kSomeTime));
    EXPECT_TRUE(out.FlushData());
    EXPECT_TRUE(out.Flush());
    File* group[] = {&out};
    EXPECT_TRUE(FlushFiles(group, 1));
    EXPECT_TRUE(out.Close());
  }
  EXPECT_EQ(ReadBytes(temp.Path() / u"자료 😀.bin"), "01ab45Z");

  File in = File::Open(path, Access::Read, Share::Read, Disposition::OpenExisting,
                       OpenAs::Transfer);
  ASSERT_TRUE(in.IsOpen()) << LastError();
  FileIdentity id;
  ASSERT_TRUE(in.Identity(id));
  EXPECT_EQ(id.size, 7u);
  EXPECT_EQ(id.lastWriteTime, kSomeTime);
  EXPECT_EQ(id.attributes & kAttrDirectory, 0u);
  uint64_t found = 0;
  ASSERT_TRUE(FindFirst(path, found));
  EXPECT_EQ(found, kSomeTime);
  char buffer[16] = {};
  EXPECT_EQ(in.Read(buffer, sizeof buffer), 7);
  EXPECT_EQ(std::string(buffer, 7), "01ab45Z");
  // At the end a read gives 0, which a reading loop can take as its stop.
  EXPECT_EQ(in.Read(buffer, sizeof buffer), 0);  // the end
}

TEST(File, OpensAsItsDispositionSays) {
  struct {
    const char* name;
    bool exists;
    Disposition disp;
    bool opens;
    // An empty string is a file of no bytes, so null alone stands for a file that must not exist.
    const char* contentAfter;  // null: no file
  } cases[] = {
      {"existing, opened", true, Disposition::OpenExisting, true, "old"},
      {"missing, not opened", false, Disposition::OpenExisting, false, nullptr},
      {"existing, emptied", true, Disposition::CreateAlways, true, ""},
      {"missing, created", false, Disposition::CreateAlways, true, ""},
      {"existing, refused as new", true, Disposition::CreateNew, false, "old"},
      {"missing, created new", false, Disposition::CreateNew, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    if (c.exists) WriteBytes(temp.Path() / "f", "old");
    File f = File::Open(temp.Inside("f"), Access::Write, Share::Read, c.disp);
    EXPECT_EQ(f.IsOpen(), c.opens) << LastError();
    if (!c.opens) {
      EXPECT_NE(LastError(), 0u);
    }
    // This runs for refused opens too, so Close must also accept a File that never opened.
    f.Close();
    if (c.contentAfter) {
      EXPECT_EQ(ReadBytes(temp.Path() / "f"), c.contentAfter);
    } else {
      EXPECT_FALSE(stdfs::exists(temp.Path() / "f"));
    }
  }
}

// The extractor's new files wait hidden beside their targets; the FTP routines' are plain.
TEST(File, OnlyTheExtractorsNewFilesAreHidden) {
  TempFolder temp;
  const std::u16string own = temp.Inside("own"), fetched = temp.Inside("fetched");
  ASSERT_TRUE(File::Open(own, Access::Write, Share::None, Disposition::CreateNew).IsOpen());
  ASSERT_TRUE(File::Open(fetched, Access::Write, Share::Read, Disposition::CreateNew,
                         OpenAs::Transfer)
                  .IsOpen());
  EXPECT_TRUE(FileExists(own));
  EXPECT_FALSE(DirectoryExists(own));
  const int64_t ownAttributes = GetAttributes(own), fetchedAttributes = GetAttributes(fetched);
  // A failed query gives -1, which has every bit set: masked with kAttrHidden it would pass for
  // hidden, so failure is ruled out first.
  ASSERT_NE(ownAttributes, -1);
  ASSERT_NE(fetchedAttributes, -1);
  EXPECT_EQ(fetchedAttributes & kAttrHidden, 0);
#ifdef _WIN32
  EXPECT_NE(ownAttributes & kAttrHidden, 0);
#endif
}

TEST(File, AFolderOpensOnlyAsAFolder) {
  TempFolder temp;
  const std::u16string folder = temp.Inside("d");
  stdfs::create_directory(temp.Path() / "d");
  EXPECT_TRUE(DirectoryExists(folder));
  EXPECT_FALSE(FileExists(folder));
  EXPECT_FALSE(File::Open(folder, Access::Read, Share::ReadWrite, Disposition::OpenExisting)
                   .IsOpen());
  // Sharing and disposition are as in the refused open above; OpenAs::Folder is what lets a folder
  // be opened, here even with write access.
  File held = File::Open(folder, Access::ReadWrite, Share::ReadWrite, Disposition::OpenExisting,
                         OpenAs::Folder);
  ASSERT_TRUE(held.IsOpen()) << LastError();
  FileIdentity id;
  ASSERT_TRUE(held.Identity(id));
  EXPECT_NE(id.attributes & kAttrDirectory, 0u);
}

TEST(File, AMissingFileLeavesTheSystemsReasonForIt) {
  TempFolder temp;
  const File f = File::Open(temp.Inside("none"), Access::Read, Share::Read,
                            Disposition::OpenExisting);
  EXPECT_FALSE(f.IsOpen());
  // The reason is read before the queries below, which fail as well and could leave another one.
  EXPECT_FALSE(SystemMessage(LastError()).empty());
  EXPECT_FALSE(FileExists(temp.Inside("none")));
  EXPECT_EQ(GetAttributes(temp.Inside("none")), -1);
}

}  // namespace
}  // namespace zorn::fs::test
