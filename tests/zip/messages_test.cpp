// The message table and its lookup rules, recording and delivery, the boxes (answered
// through OnZipDialog), the password question and skipping.
#include <gtest/gtest.h>

#include "ZipTestUtil.h"

namespace zorn::zip::test {
namespace {

constexpr int ZX_UNIT = 60;  // for ZX_PREP

TEST(Messages, LookupRules) {
  TZipExtractor zx;
  TZXCore& body = zx.Body();
  struct {
    int id;
    const char16_t* text;
  } cases[] = {
      {0, u"Success"},
      {-(3 << 24 | 12 << 12 | 105), u"This archive is not a valid Zip archive"},  // extended code
      {12, u"'%s'\r\nwill overwrite\r\n '%s'\r\nRename to '%s'?"},
      {21, u"Resource missing for 21"},
      {170, u"Resource missing for 170"},
      {180, u"*Loading Directory"},
      {223, u"Skipped files"},
      {224, u"Could not load language files"},
      {300, u"Resource missing for 300"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(body.ZipLoadStr(c.id), c.text);
  }
  EXPECT_EQ(body.ZipFmtLoadStr(59, {std::u16string(u"C:\\설치.zip")}),
            u"Zip file could not be opened: 'C:\\설치.zip'");
  EXPECT_EQ(body.ZipFmtLoadStr(112, {int64_t{-1}, int64_t{4}}), u"Index (-1) outside range 0..4");

  // The handler is asked for known ids too. It can supply a text that the table lacks, as for 300,
  // and whatever it leaves alone keeps the text from the table.
  zx.OnLoadStr = [](int id, std::u16string& text) {
    if (id == 300) text = u"three hundred";
  };
  EXPECT_EQ(body.ZipLoadStr(300), u"three hundred");
  EXPECT_EQ(body.ZipLoadStr(0), u"Success");  // an unchanged text stays
}

// Later errors and plain lines are still delivered to the handler, but the recorded code, unit,
// line and text remain those of the first error, which is the one that explains the failure.
TEST(Messages, TheFirstErrorOfAnOperationWins) {
  TZipExtractor zx;
  Recorder rec(zx);
  TZXCore& body = zx.Body();
  body.ReportMessage(ExtCode(159, 2, 40), u"");
  body.ReportMessage(-105, u"later");
  body.ReportMessage(0, u"an informational line");
  EXPECT_EQ(body.FErrors.Code(), 159);
  // Unit in the bits from 24 up, line from bit 12, id below: 33554432 + 163840 + 159 = 33718431.
  EXPECT_EQ(body.FErrors.ExtCode(), static_cast<uint32_t>((2 << 24) | (40 << 12) | 159));
  EXPECT_EQ(body.FErrors.ErrUnit(), 2);
  EXPECT_EQ(body.FErrors.ErrLine(), 40);
  EXPECT_EQ(body.FErrors.ErrMessage(), u"EOC comment length error");
  ASSERT_EQ(rec.messages.size(), 3u);
  // The sign is dropped on delivery: -105 arrives as 105.
  EXPECT_EQ(rec.messages[1].code, 105);
  EXPECT_EQ(rec.messages[1].text, u"later");
  EXPECT_EQ(rec.messages[2].code, 0);
}

TEST(Messages, ErrorBoxAndItsTitle) {
  TZipExtractor zx;
  Recorder rec(zx);
  TZXCore& body = zx.Body();
  // ZX_PREP fills in the file name in advance, and ShowError with the returned code shows that
  // prepared text.
  body.ShowError(ZX_PREP(body, 59, std::u16string(u"x.zip")));
  ASSERT_EQ(rec.boxes.size(), 1u);
  EXPECT_EQ(rec.boxes[0].text, u"Zip file could not be opened: 'x.zip'");
  EXPECT_EQ(rec.boxes[0].context, ZX_ErrorContext);
  body.ShowError(59);  // the prepared message was used up
  EXPECT_EQ(rec.boxes[1].text, u"Zip file could not be opened: '%s'");
  body.FVerbosity = ZvVerbose;
  body.ShowErrorEx(105, 1, 0);
  // Verbose mode adds a number to the title, here made from the arguments 1 and 0. The last ten
  // characters are the three spaces and "(10000)".
  EXPECT_EQ(rec.boxes[2].title.substr(rec.boxes[2].title.size() - 10), u"   (10000)");
  body.ShowError(-143);  // cancellations are never shown
  body.ShowError(-139);
  EXPECT_EQ(rec.boxes.size(), 3u);
  body.ShowMessage(-1, u"detail");
  EXPECT_EQ(rec.boxes[3].text, u"Unknown Error: detail");
  // From here on errors show no box, so the count stays at 4.
  body.FUnattended = true;
  body.ShowError(-105);
  EXPECT_EQ(rec.boxes.size(), 4u);
}

TEST(Messages, PasswordQuestionAnswers) {
  TZipExtractor zx;
  TZXCore& body = zx.Body();
  struct {
    int result;
    TMsgDlgBtn response;
    const char16_t* password;
  } cases[] = {
      {mrOk, mbOK, u"secret"},
      {mrCancel, mbCancel, u""},
      {mrAll, mbNoToAll, u""},
      {mrAbort, mbAbort, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    // The parameters work in both directions: msg brings the prompt and takes back the password,
    // result brings the context number and takes back the button.
    zx.OnZipDialog = [&](TZipExtractor&, const std::u16string& title, std::u16string& msg,
                         int& result, TMsgDlgButtons btns) {
      EXPECT_EQ(title, u"Password");
      EXPECT_EQ(msg, u"Enter Password ");
      EXPECT_EQ(result, ZX_PasswordContext);
      EXPECT_EQ(btns, (TMsgDlgButtons{mbOK, mbCancel, mbAll}));
      // Typed in for every answer, so the empty passwords expected in the table show that the text
      // is dropped unless the answer is mrOk.
      msg = u"secret";
      result = c.result;
    };
    // A value that no case expects, so a response that is never set would be noticed.
    TMsgDlgBtn response = mbHelp;
    EXPECT_EQ(body.GetExtrPassword(response), c.password);
    EXPECT_EQ(response, c.response);
  }
}

// The sign of err in OnSkipped is the verdict: negative stops the operation, positive goes on.
// Skipping derives it from NoSkipping, so the sign passed in does not count: -24 for a CRC error
// arrives as 24, while a duplicate name arrives as -96.
TEST(Messages, SkippingRecordsAndDecidesWhetherToStop) {
  TZipExtractor zx;
  TZXCore& body = zx.Body();
  std::vector<int> verdicts;
  zx.OnSkipped = [&](TZipExtractor&, const std::u16string&, TZXSkipTypes, int& err) {
    // MsgIdOf removes unit and line but also the sign, which is therefore put back by hand.
    verdicts.push_back(err < 0 ? -MsgIdOf(err) : MsgIdOf(err));
  };
  EXPECT_FALSE(body.Skipping(u"a.txt", StCRCError, -24));
  EXPECT_TRUE(body.Skipping(u"b.txt", StDupName, 0));  // in NoSkipping, no code: 96
  EXPECT_TRUE(body.Skipping(u"c.txt", StReadError, ExtCode(113, 1, 1)));
  EXPECT_EQ(verdicts, (std::vector<int>{24, -96, -113}));
  ASSERT_EQ(body.FProblemList.size(), 3u);
  EXPECT_EQ(body.FProblemList[0].first, u"a.txt");
  EXPECT_EQ(body.FProblemList[0].second.FErrCode, 24);
  EXPECT_EQ(body.FProblemList[0].second.FSkipCode, StCRCError);

  // A CRC error arrives positive because it is not in NoSkipping; turning the sign makes Skipping
  // return true.
  zx.OnSkipped = [](TZipExtractor&, const std::u16string&, TZXSkipTypes, int& err) { err = -err; };
  EXPECT_TRUE(body.Skipping(u"d.txt", StCRCError, 24));  // a handler may make it stop
}

TEST(Messages, FormatFillsItsPlaces) {
  EXPECT_EQ(ZXFormat(u"%s and %d%%", {std::u16string(u"x"), int64_t{5}}), u"x and 5%");
  // The 4 is a least width: ab is filled up with two spaces, while the eight digits of deadbeef
  // are not cut.
  EXPECT_EQ(ZXFormat(u" >>> crc error:  %4x should be %4x", {int64_t{0xab}, int64_t{0xdeadbeef}}),
            u" >>> crc error:    ab should be deadbeef");
  EXPECT_EQ(ZXFormat(u"Please insert disk volume %.1d of %.1d", {int64_t{2}, int64_t{3}}),
            u"Please insert disk volume 2 of 3");
  // A place without an argument becomes empty text and is not an error.
  EXPECT_EQ(ZXFormat(u"missing %s", {}), u"missing ");
}

}  // namespace
}  // namespace zorn::zip::test
