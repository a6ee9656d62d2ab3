// The registry and INI stores against the real Windows API (under Wine).
#include <gtest/gtest.h>

#include "../support/TempFolder.h"
#include "base/Error.h"
#include "sys/win.h"
#include "util/Stores.h"

namespace {

using namespace zorn::util;
using zorn::sys::WP;

// A key of its own under HKCU\Software\ZornTests, deleted with its sub-keys at the end.
class RegistryStores : public ::testing::Test {
 protected:
  // The process id and tick count keep test processes that run side by side out of each other's
  // keys. The key itself does not exist until a test first writes to it.
  const std::u16string base = u"Software\\ZornTests\\" +
                              zorn::sys::U(std::to_wstring(::GetCurrentProcessId())) + u"_" +
                              zorn::sys::U(std::to_wstring(::GetTickCount()));
  // Runs after a failed assertion too. The result is ignored because a test that only reads never
  // creates the key.
  ~RegistryStores() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, WP(base)); }

  // Creates the key, or opens it if it is there. A failed ASSERT here leaves only this helper, so
  // the calling test carries on.
  void SetValue(const std::u16string& name, DWORD type, const void* data, DWORD size) {
    zorn::sys::unique_hkey key;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, WP(base), 0, nullptr, 0, KEY_WRITE, nullptr,
                                key.put(), nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(::RegSetValueExW(key.get(), WP(name), 0, type, static_cast<const BYTE*>(data),
                               size),
              ERROR_SUCCESS);
  }
  void SetString(const std::u16string& name, const std::u16string& text,
                 DWORD type = REG_SZ) {
    // The registry counts bytes and the terminating null belongs to the data: "x" is stored as (1
    // + 1) * 2 = 4 bytes, an empty text as 2.
    SetValue(name, type, text.c_str(), static_cast<DWORD>((text.size() + 1) * 2));
  }
};

TEST_F(RegistryStores, MissingKeyValueOrTextGiveTheDefault) {
  // Must come before the first SetString, which creates the key and would turn this into the
  // missing-value case.
  EXPECT_EQ(ReadRegString(u"사용처", u"", u"본사", false, base), u"본사");  // no key
  SetString(u"다른값", u"x");
  EXPECT_EQ(ReadRegString(u"사용처", u"", u"본사", false, base), u"본사");  // no value
  SetString(u"사용처", u"");
  EXPECT_EQ(ReadRegString(u"사용처", u"", u"본사", false, base), u"본사");  // empty text
  SetString(u"사용처", u"물류");
  EXPECT_EQ(ReadRegString(u"사용처", u"", u"본사", false, base), u"물류");
}

TEST_F(RegistryStores, SubKeyIsAppendedWithoutABackslash) {
  WriteRegString(u"v", u"joined", base + u"\\Site", false);
  // Key and sub-key are joined as they stand: "...\Si" and "te" give "...\Site", so a caller who
  // wants a child key supplies the backslash, as in the next read.
  EXPECT_EQ(ReadRegString(u"v", u"te", u"none", false, base + u"\\Si"), u"joined");
  EXPECT_EQ(ReadRegString(u"v", u"\\Site", u"none", false, base), u"joined");
}

TEST_F(RegistryStores, ExpandableStringIsTakenAsStored) {
  SetString(u"path", u"%SystemRoot%\\zorn", REG_EXPAND_SZ);
  EXPECT_EQ(ReadRegString(u"path", u"", u"", false, base), u"%SystemRoot%\\zorn");
}

TEST_F(RegistryStores, NonStringValueRaisesInvalidDataType) {
  const DWORD number = 7;
  SetValue(u"사용처", REG_DWORD, &number, sizeof number);
  try {
    ReadRegString(u"사용처", u"", u"본사", false, base);
    FAIL() << "no error";
  } catch (const zorn::Error& e) {
    EXPECT_EQ(e.Message(), u"Invalid data type for '사용처'");
  }
}

TEST_F(RegistryStores, LocalMachineFlagSelectsTheRoot) {
  const std::u16string windows = u"Software\\Microsoft\\Windows NT\\CurrentVersion";
  EXPECT_NE(ReadRegString(u"SystemRoot", u"", u"", true, windows), u"");
  EXPECT_EQ(ReadRegString(u"SystemRoot", u"", u"none", false, base), u"none");
}

TEST_F(RegistryStores, WriteCreatesTheWholePathAndReplacesAnyValue) {
  const std::u16string deep = base + u"\\a\\b\\c";
  const DWORD number = 1;
  WriteRegString(u"old", u"", base, false);
  // Puts a number under the name written next. If the write kept the old type, the read at the end
  // would raise the data type error instead of giving N.
  SetValue(u"시스템설치", REG_DWORD, &number, sizeof number);
  WriteRegString(u"시스템설치", u"N", base, false);
  WriteRegString(u"시스템설치", u"Y", deep, false);
  DWORD type = 0;
  wchar_t text[8] = {};
  DWORD size = sizeof text;
  // Asks the API directly and accepts any type, so the stored type itself can be checked; size
  // goes in as the buffer's 16 bytes.
  ASSERT_EQ(::RegGetValueW(HKEY_CURRENT_USER, WP(deep), L"시스템설치", RRF_RT_ANY, &type, text,
                           &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_STREQ(text, L"Y");
  // The same name in the deeper key holds Y, so neither write touched the other.
  EXPECT_EQ(ReadRegString(u"시스템설치", u"", u"", false, base), u"N");
}

TEST(IniStore, WritesKeysInTheAnsiCodePageAndReplacesInPlace) {
  ASSERT_EQ(::GetACP(), 949u) << "the tests expect Wine's Korean code page (LC_ALL)";
  zorn::test::TempFolder temp;
  const std::u16string file = temp.Folder() + u"zorn_Update.ini";
  WriteIniString(file, u"CONFIG", u"INOUT", u"외부");
  WriteIniString(file, u"CONFIG", u"VENDOR", u"본사");
  // INOUT is written a second time after VENDOR, yet must keep its place as the first line, with
  // no duplicate.
  WriteIniString(file, u"CONFIG", u"INOUT", u"내부");
  EXPECT_EQ(zorn::test::ReadBytes(temp.Path() / "zorn_Update.ini"),
            "[CONFIG]\r\nINOUT=\xB3\xBB\xBA\xCE\r\nVENDOR=\xBA\xBB\xBB\xE7\r\n");
}

TEST(IniStore, ValueCannotAddLinesOfItsOwn) {
  zorn::test::TempFolder temp;
  const std::u16string file = temp.Folder() + u"zorn_Update.ini";
  // Each CR or LF becomes one blank: the CR LF pairs leave two, the lone LF before X one.
  WriteIniString(file, u"CONFIG", u"VENDOR", u"Name\r\n[CONFIG]\r\nFTP_EXEC=other.exe\nX=");
  // A later key must land in the one real section, after VENDOR.
  WriteIniString(file, u"CONFIG", u"DBINIP", u"AB");
  EXPECT_EQ(zorn::test::ReadBytes(temp.Path() / "zorn_Update.ini"),
            "[CONFIG]\r\nVENDOR=Name  [CONFIG]  FTP_EXEC=other.exe X=\r\nDBINIP=AB\r\n");
}

// The system takes a file name it is not given to mean WIN.INI, or a file in the current
// folder: neither gets the value.
TEST(IniStore, EmptyPathWritesNothing) {
  zorn::test::TempFolder temp;
  const std::filesystem::path previous = std::filesystem::current_path();
  // Declared after temp, so it runs first: the process leaves the folder before temp is destroyed,
  // as Windows will not remove a current folder.
  zorn::sys::scope_exit restore([&] { std::filesystem::current_path(previous); });
  std::filesystem::current_path(temp.Path());
  EXPECT_NO_THROW(WriteIniString(u"", u"ZornEmptyPath", u"KEY", u"value"));
  // GetProfileStringW reads WIN.INI and gives "(none)" when the key is absent there.
  wchar_t read[16] = {};
  ::GetProfileStringW(L"ZornEmptyPath", L"KEY", L"(none)", read, 16);
  EXPECT_STREQ(read, L"(none)");
  EXPECT_TRUE(std::filesystem::is_empty(temp.Path()));
}

TEST(IniStore, FailedWriteRaisesUnableToWrite) {
  zorn::test::TempFolder temp;
  // The folder "missing" is never created, so the system cannot create the file and the write must
  // raise.
  const std::u16string file = temp.Folder() + u"missing\\zorn_Update.ini";
  try {
    WriteIniString(file, u"CONFIG", u"KEY", u"value");
    FAIL() << "no error";
  } catch (const zorn::Error& e) {
    EXPECT_EQ(e.Message(), u"Unable to write to " + file);
  }
}

}  // namespace
