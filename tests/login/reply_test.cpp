// Decoding the customer-information reply and assigning the connection settings.
#include <gtest/gtest.h>

#include "SettingsGuard.h"
#include "base/utf.h"
#include "login/CustInfoReply.h"

namespace {

using namespace zorn::login;
using Items = std::vector<std::u16string>;

// Checks the path from an encoded reply to a verdict, one stage at a time. Base64 is decoded to
// text, text is cut into items at its bars, and ReplyValue finds a named value among the items.
// ApplyCustInfoReply takes the items, writes the gs_ settings and returns a record, which
// CheckCustInfo then compares with the typed password. The tests on the ApplyReply fixture share
// those global settings and run their tables without a reset between cases, so a row can also show
// that a value from the row before is gone.
TEST(DecodeBase64Utf8Test, LenientBase64AndUtf8) {
  struct {
    std::u16string in;
    std::u16string out;
  } cases[] = {
      {u"", u""},
      {u"QUJD", u"ABC"},
      {u"QUI=", u"AB"},            // a final "=" drops one byte
      {u"QQ==", u"A"},             // "==" drops two
      {u"QUJDRA", u"ABC"},         // characters after the last group of four are ignored
      {u"QUJD=", u"ABC"},
      {u"QU!D", u"A@\u0003"},      // a character outside the alphabet counts as zero bits
      {u"7YOQ7IWA", u"탐셀"},      // UTF-8
      {u"/0E=", u"\uFFFDA"},       // a byte that starts nothing
      {u"44E=", u"\uFFFD\uFFFD"},  // a sequence cut short
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(zorn::Utf16ToUtf8(c.in));
    EXPECT_EQ(DecodeBase64Utf8(c.in), c.out);
  }
}

// A quote opens a group only as the first character of an item; inside the group a bar is plain
// text and a doubled quote stands for one. The text "ab"cd|e gives ab at the closing quote, then
// cd as an item of its own although no bar stands between them. Empty text has no items, while a
// single bar has two.
TEST(SplitReplyItemsTest, OnlyTheBarSeparatesAndQuotesGroup) {
  struct {
    std::u16string text;
    Items items;
  } cases[] = {
      {u"", {}},
      {u"A=1", {u"A=1"}},
      {u"A=1|B=2", {u"A=1", u"B=2"}},
      {u"A=1|", {u"A=1", u""}},  // a bar at the very end adds an empty item
      {u"|", {u"", u""}},
      {u"a||b", {u"a", u"", u"b"}},
      {u" A = 1 |\r\nB", {u" A = 1 ", u"\r\nB"}},  // blanks and line breaks belong to items
      {u"\"X=a|b\"|Y", {u"X=a|b", u"Y"}},
      {u"\"say \"\"hi\"\"\"|Z", {u"say \"hi\"", u"Z"}},
      {u"\"ab\"cd|e", {u"ab", u"cd", u"e"}},  // after the closing quote a new item starts
      {u"\"open|end", {u"open|end"}},         // no closing quote: the rest of the text
      {u"x\"y\"|z", {u"x\"y\"", u"z"}},       // a quote inside an item is a character
      {u"\"\"", {u""}},
      {u"\"a\"|", {u"a", u""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(zorn::Utf16ToUtf8(c.text));
    EXPECT_EQ(SplitReplyItems(c.text), c.items);
  }
}

TEST(ReplyValueTest, NameIgnoresCaseFirstItemWinsValueIsTakenWhole) {
  const Items items = {u"PW",           u" VERSION=blank", u"version=9.0", u"VERSION=10.0",
                       u"PW=a=b c ",    u"Vendor_NM=",     u"vendor_nm=second"};
  // The item " VERSION=blank" is passed over because its name starts with a blank, and
  // "version=9.0" wins over the later "VERSION=10.0".
  EXPECT_EQ(ReplyValue(items, u"VERSION"), u"9.0");
  EXPECT_EQ(ReplyValue(items, u"PW"), u"a=b c ");       // items without "=" match nothing
  EXPECT_EQ(ReplyValue(items, u"Vendor_NM"), u"");      // an empty first value still wins
  EXPECT_EQ(ReplyValue(items, u"DBSID"), u"");
  EXPECT_EQ(ReplyValue(items, u" VERSION"), u"blank");  // names are not trimmed
}

TEST(TextBeforeAfterTest, FirstOccurrenceOfTheSeparator) {
  struct {
    std::u16string value;
    char16_t separator;
    std::u16string before, afterOrEmpty, afterOrWhole;
  } cases[] = {
      {u"10.0.0.1:1521", u':', u"10.0.0.1", u"1521", u"1521"},
      {u"host", u':', u"host", u"", u"host"},
      {u"a:b:c", u':', u"a", u"b:c", u"b:c"},
      {u":x", u':', u"", u"x", u"x"},
      {u"x:", u':', u"x", u"", u""},
      {u"", u'@', u"", u"", u""},
      {u"SVC@User/Pw", u'@', u"SVC", u"User/Pw", u"User/Pw"},
      {u"Aa", u'a', u"A", u"", u""},  // exact, case-sensitive
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(zorn::Utf16ToUtf8(c.value));
    EXPECT_EQ(TextBefore(c.value, c.separator), c.before);
    // The flag matters only when the separator is absent: "host" gives an empty text with true and
    // the whole "host" with false. For "x:" the separator is found, so both calls give the empty
    // rest.
    EXPECT_EQ(TextAfter(c.value, c.separator, true), c.afterOrEmpty);
    EXPECT_EQ(TextAfter(c.value, c.separator, false), c.afterOrWhole);
  }
}

// GoogleTest builds a new fixture object for each test, so the guard lives exactly as long as one
// test, while the gs_ settings the tests write to are globals that outlive it.
class ApplyReply : public ::testing::Test {
  zorn::test::SettingsGuard guard;
};

TEST_F(ApplyReply, CompleteRecordFillsEverySetting) {
  const auto record = ApplyCustInfoReply(SplitReplyItems(
      u"DBINIP=192.168.10.5:1521|DBOUTIP=203.0.113.5:1522|DBSID=ZORNDB@zorn_app/Db#Pass1|"
      u"FTPINIP=10.0.0.7:2121|FTPOUTIP=198.51.100.7:2121/|FTPUSER=ftpuser|FTPPASS=ftp pass|"
      u"WEBINADDR=http://in/web|WEBOUTADDR=http://out/web|VERSION=10.0|Vendor_CD=T0001|"
      u"Vendor_NM=탐셀상사|PW=Demo1234"));
  EXPECT_EQ(gs_DbInIp, u"192.168.10.5");
  EXPECT_EQ(gs_DbInPort, u"1521");
  // One DBOUTIP value feeds several settings: the part before its colon goes to three addresses,
  // the part after it to two ports.
  for (auto* ip : {&gs_DbOutIp, &gs_DbNewIp, &gs_DbRealIp}) EXPECT_EQ(*ip, u"203.0.113.5");
  for (auto* port : {&gs_DbOutPort, &gs_DbNewPort}) EXPECT_EQ(*port, u"1522");
  for (auto* sid : {&gs_DbInSid, &gs_DbOutSid, &gs_DbNewSid}) EXPECT_EQ(*sid, u"ZORNDB");
  EXPECT_EQ(gs_DbUser, u"zorn_app");
  EXPECT_EQ(gs_DbPw, u"Db#Pass1");
  EXPECT_EQ(gs_FtpInIp, u"10.0.0.7");
  EXPECT_EQ(gs_FtpOutIp, u"198.51.100.7");
  // The slash that ends FTPOUTIP is not part of the port. Both FTP addresses carry 2121 here; the
  // next test shows that FTPOUTIP alone is enough to set it.
  EXPECT_EQ(gs_FtpPort, u"2121");
  EXPECT_EQ(gs_FtpUser, u"ftpuser");
  EXPECT_EQ(gs_FtpAdmin, u"ftpuser");
  EXPECT_EQ(gs_FtpPass, u"ftp pass");
  EXPECT_EQ(gs_FtpAdminPass, u"ftp pass");
  EXPECT_EQ(gs_WebInAddr, u"http://in/web");
  EXPECT_EQ(gs_WebOutAddr, u"http://out/web");
  EXPECT_EQ(gs_VendorCd, u"T0001");
  EXPECT_EQ(record.vendorCd, u"T0001");
  EXPECT_EQ(record.vendorNm, u"탐셀상사");
  EXPECT_EQ(record.password, u"Demo1234");
  EXPECT_EQ(record.version, u"10.0");
  EXPECT_EQ(CheckCustInfo(record, u"Demo1234"), Verdict::Accepted);
}

TEST_F(ApplyReply, MissingPartsTakeTheDefaults) {
  struct {
    std::u16string reply;
    std::u16string dbOutIp, dbOutPort, dbNewPort, ftpOutIp, ftpPort;
  } cases[] = {
      {u"DBOUTIP=203.0.113.5|x", u"203.0.113.5", u"1521", u"", u"", u"21"},
      {u"FTPOUTIP=ftp.example.com|x", u"", u"1521", u"", u"ftp.example.com", u"21"},
      {u"FTPOUTIP=10.0.0.1:/2/1/|x", u"", u"1521", u"", u"10.0.0.1", u"21"},
      {u"FTPOUTIP=10.0.0.1:2121/|DBOUTIP=h:|x", u"h", u"1521", u"", u"10.0.0.1", u"2121"},
      {u"FTPOUTIP=10.0.0.1:/|x", u"", u"1521", u"", u"10.0.0.1", u"21"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(zorn::Utf16ToUtf8(c.reply));
    ApplyCustInfoReply(SplitReplyItems(c.reply));
    EXPECT_EQ(gs_DbOutIp, c.dbOutIp);
    EXPECT_EQ(gs_DbOutPort, c.dbOutPort);
    // The default 1521 goes to gs_DbOutPort but not to gs_DbNewPort, which stays empty in every
    // row, even for "h:", where the colon is there and the port is not.
    EXPECT_EQ(gs_DbNewPort, c.dbNewPort);
    EXPECT_EQ(gs_DbInPort, u"1521");
    EXPECT_EQ(gs_FtpOutIp, c.ftpOutIp);
    EXPECT_EQ(gs_FtpPort, c.ftpPort);
  }
}

TEST_F(ApplyReply, ServiceUserAndPasswordFromDbsid) {
  // The user falls back to the whole value when there is no "@", but the password does not. So
  // "SVC/x" gives the user SVC, cut at the slash, and an empty password rather than x. With
  // "SVC@user/pa/ss" only the first slash separates, and the password keeps the second.
  struct {
    std::u16string dbsid, sid, user, password;
  } cases[] = {
      {u"SVC@user/secret", u"SVC", u"user", u"secret"},
      {u"SVC", u"SVC", u"SVC", u""},  // no "@": the whole value is also the user
      {u"SVC@user", u"SVC", u"user", u""},
      {u"SVC@user/pa/ss", u"SVC", u"user", u"pa/ss"},
      {u"SVC/x", u"SVC/x", u"SVC", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(zorn::Utf16ToUtf8(c.dbsid));
    ApplyCustInfoReply({u"DBSID=" + c.dbsid, u"x"});
    EXPECT_EQ(gs_DbInSid, c.sid);
    EXPECT_EQ(gs_DbNewSid, c.sid);
    EXPECT_EQ(gs_DbUser, c.user);
    EXPECT_EQ(gs_DbPw, c.password);
  }
}

TEST_F(ApplyReply, PasswordThenVersionDecide) {
  struct {
    std::u16string reply;
    std::u16string typed;
    Verdict verdict;
  } cases[] = {
      {u"PW=Demo1234|VERSION=10.0", u"Demo1234", Verdict::Accepted},
      {u"pw=Demo1234|version=10.0", u"Demo1234", Verdict::Accepted},  // names ignore case
      {u"PW=Demo1234|VERSION=10.0", u"demo1234", Verdict::PasswordMismatch},
      {u"PW=Demo1234|VERSION=10.0", u"Demo1234 ", Verdict::PasswordMismatch},
      {u"PW=Demo1234|VERSION=9.0", u"x", Verdict::PasswordMismatch},  // password first
      {u"PW=Demo1234|VERSION=9.0", u"Demo1234", Verdict::VersionMismatch},
      {u"PW=Demo1234|VERSION= 10.0", u"Demo1234", Verdict::VersionMismatch},
      {u"PW=Demo1234|Vendor_CD=T1", u"Demo1234", Verdict::VersionMismatch},  // no VERSION
      {u"PW=|VERSION=10.0", u"", Verdict::Accepted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(zorn::Utf16ToUtf8(c.reply + u" / " + c.typed));
    // Settings are written before the verdict is known, since CheckCustInfo needs the record that
    // ApplyCustInfoReply returns. Its comparison is exact: a different case or a trailing blank in
    // the typed password is a mismatch.
    EXPECT_EQ(CheckCustInfo(ApplyCustInfoReply(SplitReplyItems(c.reply)), c.typed), c.verdict);
  }
}

TEST_F(ApplyReply, BlankVersionCountsAsEightAndSettingsAreReplacedAnyway) {
  // Starting values that are not empty make both effects visible: one is replaced by the reply,
  // the other is cleared because the reply has no DBSID.
  gs_FtpUser = u"earlier";
  gs_DbPw = u"earlier";
  const auto record = ApplyCustInfoReply({u"VERSION=  ", u"PW=x", u"FTPUSER=later"});
  EXPECT_EQ(record.version, u"8.0");
  EXPECT_EQ(gs_FtpUser, u"later");
  EXPECT_EQ(gs_DbPw, u"");
  // The number of items decides here, not their content: one item with a value is not usable, two
  // empty ones are.
  EXPECT_FALSE(IsUsableReply({u"PW=x"}));
  EXPECT_TRUE(IsUsableReply({u"", u""}));
}

}  // namespace
