// scripts/sign-release and the release check read the same list: a folder signed with
// --release carries its number under the signature, a list signed without it has none, and
// a number changed after signing breaks the signature. Native only (bash and openssl).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../support/TempFolder.h"
#include "base/Error.h"
#include "base/utf.h"
#include "release/Crypto.h"
#include "release/ReleaseCheck.h"

namespace {

namespace fs = std::filesystem;
using zorn::release::ReleaseCheck;
using zorn::test::ReadBytes;

// Runs the script; its exit code. The ReleaseKey= line it prints goes to `printed`.
int SignRelease(const std::string& args, const fs::path& printed) {
  // The arguments go into the shell line as they are, so callers put single quotes around each
  // path or value themselves. `>` empties the output file first, so it holds what the latest run
  // printed and nothing older.
  const std::string command = "'" ZORN_SOURCE_DIR "/scripts/sign-release' " + args + " >'" +
                              printed.string() + "' 2>/dev/null";
  const int status = std::system(command.c_str());
  // std::system gives a wait status, not the exit code, so a script that exits with 2 has to be
  // unpacked before it compares equal to 2. A shell ended by a signal gives -1, which no test
  // expects.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::u16string KeyOf(const fs::path& printed) {
  std::string line = ReadBytes(printed);
  while (!line.empty() && line.back() == '\n') line.pop_back();
  EXPECT_TRUE(line.starts_with("ReleaseKey=")) << line;
  // Cuts at the first `=` only, so the padding `=` that can end a base64 key stays part of it.
  return zorn::Utf8ToUtf16(line.substr(line.find('=') + 1));
}

class SignReleaseTest : public ::testing::Test {
 protected:
  // Runs for each test, so each has its own folder and key. gtest's ASSERT macros can't be used in
  // a constructor, hence EXPECT.
  SignReleaseTest() {
    fs::create_directories(folder);
    zorn::test::WriteBytes(folder / "zorn_ERP10.Zip", "the archive");
    zorn::test::WriteBytes(folder / "한글 파일.dll", "a library");
    EXPECT_EQ(SignRelease("--new-key '" + key.string() + "'", printed), 0);
  }
  std::optional<std::string> List() const { return ReadBytes(folder / "zorn_Install.sha256"); }
  std::optional<std::string> Signature() const {
    return ReadBytes(folder / "zorn_Install.sha256.sig");
  }

  // Must stay the first member: the paths below are built from it, and members are initialised in
  // the order they are declared.
  zorn::test::TempFolder temp;
  const fs::path folder = temp.Path() / "release";
  const fs::path key = temp.Path() / "key.pem";
  const fs::path printed = temp.Path() / "printed.txt";
};

TEST_F(SignReleaseTest, TheReleaseNumberIsSignedWithTheList) {
  ASSERT_EQ(SignRelease("--release 12 '" + folder.string() + "' '" + key.string() + "'", printed), 0);
  const std::u16string release_key = KeyOf(printed);
  const auto check = ReleaseCheck::ForFolder(List(), Signature(), release_key);
  EXPECT_EQ(check.SignedRelease(), 12u);
  EXPECT_NO_THROW(check.CheckDigest(u"한글 파일.dll", zorn::release::Sha256Of("a library")));
  // sha256sum -c reads the same list.
  EXPECT_EQ(std::system(("cd '" + folder.string() + "' && sha256sum --strict --quiet -c " +
                         "zorn_Install.sha256 >/dev/null 2>&1").c_str()),
            0);

  std::string list = *List();
  ASSERT_TRUE(list.starts_with("# release 12\n"));
  // 13 is the length of the first line with its newline. The changed list is still well formed, so
  // only the old signature can refuse it.
  list.replace(0, 13, "# release 13\n");
  EXPECT_THROW(ReleaseCheck::ForFolder(list, Signature(), release_key), zorn::Error);

  // Signing the same folder again replaces the numbered list, so List() and Signature() must be
  // read afresh here.
  ASSERT_EQ(SignRelease("'" + folder.string() + "' '" + key.string() + "'", printed), 0);
  const auto unnumbered = ReleaseCheck::ForFolder(List(), Signature(), KeyOf(printed));
  EXPECT_EQ(unnumbered.SignedRelease(), std::nullopt);
  EXPECT_EQ(unnumbered.Trust(), zorn::release::ReleaseTrust::Signed);
}

TEST_F(SignReleaseTest, ANumberOutsideTheRangeSignsNothing) {
  for (const char* number : {"0", "-3", "4294967296", "12a", ""}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(SignRelease(std::string("--release '") + number + "' '" + folder.string() + "' '" +
                              key.string() + "'",
                          printed),
              2);
    // The folder is shared by all rounds of the loop, so a list left by an earlier number would
    // fail here too.
    EXPECT_FALSE(fs::exists(folder / "zorn_Install.sha256"));
  }
}

}  // namespace
