// The installation record's text: written and read back whole, and every damaged record
// refused with the line of its first fault.
#include <gtest/gtest.h>

#include <map>

#include "base/utf.h"
#include "run/InstallationRecord.h"

namespace zorn::run {
namespace {

// 64 hex digits, the length of a SHA-256; the damaged records below shorten it by one or swap in a
// letter that is not hex.
const std::string kDigest(64, 'a');

// A record with the values most likely to be lost in text: Korean names, a character outside the
// BMP, a space in a path, an empty file, a network path and a size above 32 bits (5000000000 >
// 4294967295).
InstallationRecord Sample() {
  InstallationRecord r;
  r.program = 4;
  r.programDir = u"C:\\zorn_ETS9\\";
  r.modulesDir = u"C:\\zorn_ETS9\\Modules\\";
  r.configFile = u"C:\\zorn_ETS9\\zorn_Update.ini";
  r.link = u"C:\\users\\김철수\\Desktop\\zorn_Ets9.lnk";
  r.linkTarget = u"C:\\zorn_ETS9\\zorn_EtsUpdate.EXE";
  zip::TZXDigest digest{};
  // Set at both ends, so a digest written in reverse or cut short would not compare equal; 0x01
  // also needs its leading zero kept in hex.
  digest[0] = 0x01;
  digest[31] = 0xfe;
  r.files = {{u"C:\\zorn_ETS9\\ZornEts.OCX", {4096, digest}},
             {u"C:\\zorn_ETS9\\자료\\빈 파일 😀.dat", {0, {}}},
             {u"\\\\srv\\share\\big.dat", {5000000000ull, digest}}};
  // Differs from the first file only in letter case. The parser refuses a control that is not
  // among the files, so reading this back shows that it matches paths without regard to case, and
  // the comparison shows that it keeps this spelling.
  r.controls = {u"c:\\ZORN_ETS9\\zornets.ocx"};  // the registration's own spelling
  return r;
}

TEST(InstallationRecord, ReadsBackWhatItWrote) {
  const InstallationRecord record = Sample();
  const std::string text = FormatInstallationRecord(record);
  std::u16string error;
  const auto read = ParseInstallationRecord(text, error);
  ASSERT_TRUE(read) << Utf16ToUtf8(error);
  EXPECT_EQ(*read, record);

  // Lines ended CR LF (a record opened and saved by an editor) read the same.
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const auto again = ParseInstallationRecord(crlf, error);
  ASSERT_TRUE(again) << Utf16ToUtf8(error);
  EXPECT_EQ(*again, record);

  // The least a record holds: no link, no configuration file, no files.
  InstallationRecord bare;
  // 0 is a valid program, so it must not be taken for a missing one.
  bare.program = 0;
  bare.programDir = u"D:\\zorn_ERP10\\";
  const auto least = ParseInstallationRecord(FormatInstallationRecord(bare), error);
  ASSERT_TRUE(least) << Utf16ToUtf8(error);
  EXPECT_EQ(*least, bare);
}

TEST(InstallationRecord, RefusesDamagedRecords) {
  const std::string head = std::string(kInstallationRecordHeader) + "\nprogram\tETS\nfolder\tC:\\p\\\n";
  // Each text has one fault to find. Among the sizes, 99999999999999999999 is all digits but
  // exceeds 64 bits (18446744073709551615), so it must be refused rather than wrapped. `C:p\a` and
  // `\p\a` are refused as well as plain relative paths, since both depend on a current folder or
  // drive.
  struct {
    std::string text;
    const char* error;
  } cases[] = {
      {"", "line 0: an empty record"},
      {"Tamsel installation record 2\n", "line 1: not an installation record"},
      {head.substr(0, head.size() - 1), "line 3: the record ends in the middle of a line"},
      {std::string(kInstallationRecordHeader) + "\n", "line 1: no program or no folder"},
      {std::string(kInstallationRecordHeader) + "\nprogram\tETS\n", "line 2: no program or no folder"},
      {std::string(kInstallationRecordHeader) + "\nfolder\tC:\\p\\\n", "line 2: no program or no folder"},
      {head + "program\tERP\n", "line 4: a second program"},
      {std::string(kInstallationRecordHeader) + "\nprogram\tHR\n", "line 2: an unknown program"},
      {head + "\n", "line 4: an unknown item"},
      {head + "font\tC:\\Windows\\Fonts\\a.ttf\n", "line 4: an unknown item"},
      {head + "file\t12\t" + kDigest + "\n", "line 4: an unknown item or a wrong number"},
      {head + "file\t12\t" + kDigest + "\tC:\\p\\a\textra\n", "line 4: an unknown item or a wrong number"},
      {head + "file\t\t" + kDigest + "\tC:\\p\\a\n", "line 4: a file's size is not a number"},
      {head + "file\t-1\t" + kDigest + "\tC:\\p\\a\n", "line 4: a file's size is not a number"},
      {head + "file\t12x\t" + kDigest + "\tC:\\p\\a\n", "line 4: a file's size is not a number"},
      {head + "file\t99999999999999999999\t" + kDigest + "\tC:\\p\\a\n", "line 4: a file's size is not a number"},
      {head + "file\t12\t" + kDigest.substr(1) + "\tC:\\p\\a\n", "line 4: a file's digest"},
      {head + "file\t12\t" + kDigest.substr(1) + "g\tC:\\p\\a\n", "line 4: a file's digest"},
      {head + "file\t12\t" + kDigest + "\tp\\a\n", "line 4: not a full path"},
      {head + "file\t12\t" + kDigest + "\t\\p\\a\n", "line 4: not a full path"},
      {head + "file\t12\t" + kDigest + "\tC:p\\a\n", "line 4: not a full path"},
      {head + "link\tDesktop\\a.lnk\tC:\\p\\u.exe\n", "line 4: not a full path"},
      {head + "link\tC:\\d\\a.lnk\n", "line 4: an unknown item or a wrong number"},
      {head + "config\t\n", "line 4: not a full path"},
      {head + "control\tC:\\p\\a.ocx\n", "line 4: a control that is not a recorded file"},
      {std::string(kInstallationRecordHeader) + "\nfolder\tC:\\p\\\nfile\t1\t" + kDigest +
           "\tC:\\p\\a.ocx\ncontrol\tC:\\other\\a.ocx\n",
       "line 4: a control that is not a recorded file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::u16string error;
    EXPECT_FALSE(ParseInstallationRecord(c.text, error));
    // rfind with position 0 can match only at the start, so this checks a prefix: the line number
    // and the start of the reason count, and the message may go on after them.
    EXPECT_EQ(Utf16ToUtf8(error).rfind(c.error, 0), 0u) << Utf16ToUtf8(error);
  }
}

// An update's record keeps what the earlier installation brought and this release does not,
// while it is still as installed; what changed, went, or the new record lists is not carried.
TEST(InstallationRecord, AnUpdateKeepsTheEarlierFilesStillAsInstalled) {
  // Both are zero but for the first byte, so the two differ in that byte alone.
  zip::TZXDigest a{}, changed{};
  a[0] = 1;
  changed[0] = 2;
  InstallationRecord earlier = Sample();
  // One file for each outcome: Old is unchanged and carried over; Changed keeps its size of 10 but
  // has another digest, so size alone can't decide; Gone is no longer on disk; Both is unchanged
  // but already in the new record.
  earlier.files = {{u"C:\\zorn_ETS9\\Old.ocx", {10, a}},
                   {u"C:\\zorn_ETS9\\Changed.dat", {10, a}},
                   {u"C:\\zorn_ETS9\\Gone.dat", {10, a}},
                   {u"C:\\zorn_ETS9\\Both.dat", {20, changed}}};  // listed anew
  // Spelled unlike its file entry, so the control must be matched to Old.ocx without regard to
  // case to be carried with it.
  earlier.controls = {u"c:\\zorn_ets9\\old.OCX"};
  InstallationRecord record = Sample();
  // Same file as Both.dat above in other letter case; an exact comparison would list it twice.
  record.files = {{u"C:\\ZORN_ETS9\\both.dat", {20, changed}}};
  // Emptied so that a control found at the end can only have come from the earlier record.
  record.controls = {};
  // Stands in for the disk. The map's lookup is exact, so its keys are spelled as in the earlier
  // record; a path asked for in another spelling would count as gone.
  const std::map<std::u16string, zip::TZXContent> now = {
      {u"C:\\zorn_ETS9\\Old.ocx", {10, a}},
      {u"C:\\zorn_ETS9\\Changed.dat", {10, changed}},
      {u"C:\\zorn_ETS9\\Both.dat", {20, changed}}};
  CarryOverUnchangedFiles(earlier, record, [&](const std::u16string& path) {
    const auto found = now.find(path);
    return found == now.end() ? std::nullopt : std::optional(found->second);
  });
  // The order counts in this comparison: the new record's own files come first, and the carried
  // ones follow.
  const std::vector<RecordedFile> expected = {{u"C:\\ZORN_ETS9\\both.dat", {20, changed}},
                                              {u"C:\\zorn_ETS9\\Old.ocx", {10, a}}};
  EXPECT_EQ(record.files, expected);
  EXPECT_EQ(record.controls, std::vector<std::u16string>{u"c:\\zorn_ets9\\old.OCX"});
}

}  // namespace
}  // namespace zorn::run
