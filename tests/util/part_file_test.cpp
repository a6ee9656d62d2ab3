// A download's part beside its target: its origin vouches only for bytes on the disk (it is
// written after them and goes while they change), and the part takes the target's name in
// one step. Natively and under Wine, without a server.
#include <gtest/gtest.h>

#include "../support/TempFolder.h"
#include "release/Crypto.h"
#include "util/PartFile.h"

namespace zorn::util::test {
namespace {

namespace stdfs = std::filesystem;
using zorn::test::ReadBytes;
using zorn::test::TempFolder;
using zorn::test::WriteBytes;

const RemoteStamp kStamp{10, "20240102030405"};

TEST(PartFile, TheOriginIsWrittenOnlyAfterTheBytesItVouchesFor) {
  TempFolder temp;
  const stdfs::path target = temp.Path() / "archive.zip";
  const stdfs::path origin = temp.Path() / "archive.zip.part.origin";
  {
    PartFile part(target.u16string());
    part.Open(0, kStamp);
    part.Write("01234", 5);
    EXPECT_FALSE(stdfs::exists(origin));  // a power cut now leaves a part nobody continues
    part.Keep();
    EXPECT_EQ(ReadBytes(origin), "10 20240102030405\n");
    EXPECT_EQ(ReadBytes(temp.Path() / "archive.zip.part"), "01234");
  }
  PartFile part(target.u16string());
  ASSERT_EQ(part.Continuable(kStamp), 5);
  part.Open(5, kStamp);
  EXPECT_FALSE(stdfs::exists(origin));  // the bytes after the first five are changing
  part.Write("56789", 5);
  part.Commit(part.Close());
  EXPECT_EQ(ReadBytes(target), "0123456789");
  EXPECT_FALSE(stdfs::exists(origin));
  EXPECT_FALSE(stdfs::exists(temp.Path() / "archive.zip.part"));
  EXPECT_FALSE(part.OldAside());
}

TEST(PartFile, AnOldCopyLeftAsideIsPutBackOrRemovedBeforeTheCommit) {
  TempFolder temp;
  const stdfs::path target = temp.Path() / "ZipLib190.dll";
  WriteBytes(temp.Path() / ".zx~7-1~ZipLib190.dll", "old");  // the only copy: a stop came
  PartFile part(target.u16string());
  part.Open(0, {});
  part.Write("new", 3);
  const release::Digest digest = part.Close();
  part.Commit(digest);
  EXPECT_EQ(ReadBytes(target), "new");
  for (const auto& e : stdfs::directory_iterator(temp.Path())) {
    EXPECT_FALSE(e.path().filename().u16string().starts_with(u".zx~")) << e.path();
  }
}

}  // namespace
}  // namespace zorn::util::test
