// Staging and switching on the real file system (natively, and under Wine): the switch puts
// every staged file in place and leaves no journal; staged files that are not switched go
// and leave their targets as they were; the journal reads back what was written and nothing
// else; a journal left by a cut switch is completed as far as its files are still whole.
#include <gtest/gtest.h>

#include <string>

#include "../support/TempFolder.h"
#include "base/utf.h"
#include "fs/FsPort.h"
#include "release/Crypto.h"
#include "stage/StagedRelease.h"
#include "stage/SwitchJournal.h"

namespace zorn::stage::test {
namespace {

namespace stdfs = std::filesystem;
using zorn::test::ReadBytes;
using zorn::test::TempFolder;
using zorn::test::WriteBytes;

std::u16string P(const stdfs::path& p) { return p.u16string(); }

// The new bytes of a target written beside it under an own name.
StagedFile Stage(const stdfs::path& target, const std::string& bytes) {
  const std::u16string staged = fs::OwnName(P(target));
  WriteBytes(stdfs::path(staged), bytes);
  // Size and digest come from the bytes passed in, not from the file read back, so a test that
  // overwrites the staged file later leaves an entry that no longer matches it.
  return {staged, P(target), bytes.size(), release::Sha256Of(bytes)};
}

// Looks at the folder's direct entries only, so a subfolder needs a call of its own; a name that
// starts with the own prefix adds 1.
size_t OwnFilesIn(const stdfs::path& folder) {
  size_t n = 0;
  for (const auto& entry : stdfs::directory_iterator(folder))
    n += entry.path().filename().u16string().starts_with(fs::kOwnPrefix);
  return n;
}

TEST(StagedRelease, TheSwitchPutsEveryFileInPlaceAndRemovesTheJournal) {
  TempFolder temp;
  stdfs::create_directories(temp.Path() / "Lib");
  WriteBytes(temp.Path() / "app.exe", "old app");
  StagedRelease release(false);
  release.Add(Stage(temp.Path() / "app.exe", "new app"));
  // core.dat has no old file, so the switch is checked both for replacing a target and for
  // creating one.
  release.Add(Stage(temp.Path() / "Lib" / "core.dat", "new core"));
  const std::u16string journal = P(temp.Path() / "zorn_Switch.journal");
  size_t seen = 0;
  const SwitchResult result = release.Switch(journal, [&](size_t made) { seen = made; });
  EXPECT_TRUE(result.Complete());
  EXPECT_FALSE(result.RestartNeeded());
  EXPECT_EQ(seen, 2u);
  EXPECT_EQ(ReadBytes(temp.Path() / "app.exe"), "new app");
  EXPECT_EQ(ReadBytes(temp.Path() / "Lib" / "core.dat"), "new core");
  EXPECT_FALSE(stdfs::exists(journal));
  EXPECT_EQ(OwnFilesIn(temp.Path()) + OwnFilesIn(temp.Path() / "Lib"), 0u);
}

TEST(StagedRelease, FilesNotSwitchedGoAndTheTargetsStayAsTheyWere) {
  TempFolder temp;
  WriteBytes(temp.Path() / "app.exe", "old app");
  {
    // The inner block ends the release's life without a Switch. That end is what must remove the
    // staged files, so the checks on the folder stand after it.
    StagedRelease release(false);
    release.Add(Stage(temp.Path() / "app.exe", "first"));
    release.Add(Stage(temp.Path() / "app.exe", "second"));  // the same target again
    release.Add(Stage(temp.Path() / "new.dll", "new"));
    // The second file staged for app.exe replaces the first: two entries stay, and the 9 bytes are
    // "second" (6) plus "new" (3), where keeping "first" would give 14. Its staged file is gone
    // from the folder too, which leaves two own files.
    EXPECT_EQ(release.Files().size(), 2u);
    EXPECT_EQ(release.Bytes(), 9u);
    EXPECT_EQ(OwnFilesIn(temp.Path()), 2u);
    EXPECT_TRUE(release.Blocked().empty());
  }
  EXPECT_EQ(OwnFilesIn(temp.Path()), 0u);
  EXPECT_EQ(ReadBytes(temp.Path() / "app.exe"), "old app");
  EXPECT_FALSE(stdfs::exists(temp.Path() / "new.dll"));
}

TEST(SwitchJournal, ReadsWhatWasWrittenAndRefusesAnythingElse) {
  TempFolder temp;
  const stdfs::path folder = temp.Path();
  // The Korean name checks that names survive the way through UTF-8. The second entry has no
  // digest and no file on disk, as parsing needs the text alone.
  const std::vector<StagedFile> files = {Stage(folder / u"자료.dat", "data"),
                                         {fs::OwnName(P(folder / "b.dll")), P(folder / "b.dll"), 7, {}}};
  const std::string text = JournalText(files);
  const auto read = ParseJournal(text);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 2u);
  EXPECT_EQ((*read)[0].staged, files[0].staged);
  EXPECT_EQ((*read)[0].target, files[0].target);
  EXPECT_EQ((*read)[0].digest, files[0].digest);
  EXPECT_EQ((*read)[1].size, 7u);
  EXPECT_FALSE((*read)[1].digest);

  const std::string header = "zorn switch journal 1\n";
  const std::string staged = Utf16ToUtf8(files[0].staged);
  const std::string target = Utf16ToUtf8(files[0].target);
  const std::string other = Utf16ToUtf8(P(folder / "elsewhere" / "x.dat"));
  // A good line is size, digest or "-", staged path and target path, parted by tabs and ended by a
  // line feed. The cases built on `header` each spoil one part of it; "a staged file that is not
  // ours" swaps the two paths, so the staged field holds a name without the own prefix.
  const struct {
    const char* name;
    std::string text;
  } damaged[] = {
      {"no header", "4\t-\t" + staged + "\t" + target + "\n"},
      {"cut short", text.substr(0, text.size() - 3)},
      {"a size that is no number", header + "4x\t-\t" + staged + "\t" + target + "\n"},
      {"a digest that is none", header + "4\tabc\t" + staged + "\t" + target + "\n"},
      {"a field missing", header + "4\t" + staged + "\t" + target + "\n"},
      {"an empty target", header + "4\t-\t" + staged + "\t\n"},
      {"a staged file that is not ours", header + "4\t-\t" + target + "\t" + staged + "\n"},
      {"a target in another folder", header + "4\t-\t" + staged + "\t" + other + "\n"},
  };
  for (const auto& c : damaged) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(ParseJournal(c.text));
  }
  const auto none = ParseJournal(header);  // no swap: nothing to do
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

// What a switch cut short leaves, and what the next run makes of it.
TEST(CompleteJournal, RollsForwardWhatIsStillWholeAndKeepsTheRestAsItWas) {
  TempFolder temp;
  const stdfs::path folder = temp.Path();
  WriteBytes(folder / "done.dat", "old done");
  WriteBytes(folder / "todo.dat", "old todo");
  WriteBytes(folder / "changed.dat", "old changed");
  const StagedFile done = Stage(folder / "done.dat", "new done");
  const StagedFile todo = Stage(folder / "todo.dat", "new todo");
  const StagedFile changed = Stage(folder / "changed.dat", "new changed");
  const std::u16string journal = P(folder / kJournalName);
  // All three swaps are recorded before the first is made, so the journal still names done.dat
  // after its staged file has moved away.
  ASSERT_FALSE(WriteJournal(journal, {done, todo, changed}));
  ASSERT_TRUE(fs::ReplaceInOneStep(done.staged, done.target, false));  // the one swap made
  // The replacement has 11 bytes like "new changed", so the size still agrees and only the digest
  // can tell that this is not the file recorded.
  WriteBytes(stdfs::path(changed.staged), "tampered!!!");

  const Completion completion = CompleteJournal(journal, false);
  EXPECT_TRUE(completion.found);
  EXPECT_FALSE(completion.damaged);
  EXPECT_EQ(completion.switched, 1u);
  EXPECT_EQ(completion.alreadyInPlace, 1u);
  ASSERT_EQ(completion.problems.size(), 1u);
  EXPECT_NE(completion.problems[0].find(u"changed.dat"), std::u16string::npos);
  EXPECT_EQ(ReadBytes(folder / "done.dat"), "new done");
  EXPECT_EQ(ReadBytes(folder / "todo.dat"), "new todo");
  EXPECT_EQ(ReadBytes(folder / "changed.dat"), "old changed");
  EXPECT_FALSE(stdfs::exists(journal));
  // The refused staged file is removed as well, not only those that were switched.
  EXPECT_EQ(OwnFilesIn(folder), 0u);

  EXPECT_FALSE(CompleteJournal(journal, false).found);  // done once
  // The header is right but the line after it is not: the journal counts as found and damaged, and
  // it is removed too, so a later run does not meet it again.
  WriteBytes(stdfs::path(journal), "zorn switch journal 1\nnonsense\n");
  const Completion damaged = CompleteJournal(journal, false);
  EXPECT_TRUE(damaged.found && damaged.damaged);
  EXPECT_FALSE(stdfs::exists(journal));
}

}  // namespace
}  // namespace zorn::stage::test
