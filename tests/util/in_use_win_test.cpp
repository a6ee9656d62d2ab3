// A file of the archive that another program holds open (the installed program still running
// during a reinstall): its entry fails with the system's reason, the file stays as it was, the
// other entries extract, and UnpackArchive fails, so that the operator can close the program
// and try again. Both kinds of holder: one that lets others delete the file and one that not.
#include <gtest/gtest.h>

#include "../zip/ExtractTestUtil.h"
#include "sys/win.h"
#include "util/CM_UpdateFunc.h"

namespace zorn::zip::test {
namespace {

namespace fs = std::filesystem;

sys::unique_file HoldOpen(const fs::path& file, DWORD share) {
  return sys::unique_file(::CreateFileW(file.wstring().c_str(), GENERIC_READ, share, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

TEST(InUse, AFileHeldOpenStaysAsItWasAndTheUnpackFails) {
  for (DWORD share : {DWORD{FILE_SHARE_READ}, DWORD{FILE_SHARE_READ | FILE_SHARE_DELETE}}) {
    SCOPED_TRACE(share);
    TempDir dir;
    const fs::path target = dir.Path() / "target";
    int entries = 0;
    {
      TZipExtractor zx;
      zx.SetUnattended(true);
      ASSERT_EQ(ExtractTo(zx, Fixture("deflated.zip"), target.u16string()), 0);
      entries = zx.SuccessCnt();
    }
    const fs::path held = target / "text.txt";
    WriteBytes(held, {'o', 'l', 'd'});  // the running program's version
    {
      const sys::unique_file holder = HoldOpen(held, share);
      ASSERT_TRUE(holder);
      TZipExtractor zx;
      zx.SetUnattended(true);
      EXPECT_EQ(ExtractTo(zx, Fixture("deflated.zip"), target.u16string()), 0);
      EXPECT_EQ(zx.SuccessCnt(), entries - 1);
      ASSERT_EQ(zx.Body().FProblemList.size(), 1u);
      const auto& [name, problem] = zx.Body().FProblemList[0];
      EXPECT_EQ(name, u"text.txt");
      EXPECT_EQ(problem.FErrCode, ZS_FileCreate);
      EXPECT_EQ(problem.FSkipCode, StGeneralExtractError);
      const std::u16string reason = sys::U(sys::SystemMessage(ERROR_SHARING_VIOLATION));
      EXPECT_TRUE(problem.FErrMessage.starts_with(u"Error: Could not create file '"));
      EXPECT_NE(problem.FErrMessage.find(u"text.txt': " + reason), std::u16string::npos)
          << Utf16ToUtf8(problem.FErrMessage);
      EXPECT_EQ(ReadText(target / "random.bin").size(), 20000u);  // the others were written
    }
    EXPECT_EQ(ReadText(held), "old");

    const sys::unique_file holder = HoldOpen(held, share);
    auto window = std::make_unique<TZipExtractor>();
    EXPECT_FALSE(UnpackArchive(Fixture("deflated.zip"), target.u16string(), u"", window));
    EXPECT_EQ(ReadText(held), "old");
  }
}

}  // namespace
}  // namespace zorn::zip::test
