// Reply assembly and the small formats inside replies, without a server.
#include <gtest/gtest.h>

#include "base/Error.h"
#include "net/FtpParse.h"
#include "net/FtpReply.h"

namespace {

using zorn::net::Endpoint;
using zorn::net::FtpReply;
using zorn::net::FtpReplyReader;

// Runs fixed byte streams through FtpReplyReader and single reply texts through the parsing
// functions, so no network is involved. Feed adds bytes and Next takes out one finished reply,
// gives nothing while a reply is incomplete, and throws zorn::Error for input that is malformed or
// too long. The expected line count is kept beside the text because Text() joins the lines with CR
// LF.
struct ExpectedReply {
  int code;
  size_t lines;
  std::string text;
};

// Replies from a byte stream, fed whole and one byte at a time.
TEST(FtpReplyReader, AssemblesRepliesHoweverTheBytesArrive) {
  // Code and separator are removed only from lines that carry the reply's own code: "211-still
  // inside" becomes "still inside", while " 230 not the end" keeps its blank and number. A bare LF
  // ends a line as CR LF does.
  const struct {
    std::string stream;
    std::vector<ExpectedReply> replies;
  } cases[] = {
      {"220 Ready\r\n", {{220, 1, "Ready"}}},
      {"230 Ok\n331 Next\r\n", {{230, 1, "Ok"}, {331, 1, "Next"}}},
      {"200\r\n", {{200, 1, ""}}},
      // Lines inside a multi-line reply may look like replies of other codes, or of the same
      // code with a dash; only "code blank" ends it.
      {"211-Features:\r\n 230 not the end\r\n211-still inside\r\n211 End\r\n",
       {{211, 4, "Features:\r\n 230 not the end\r\nstill inside\r\nEnd"}}},
      {"150-a\r\n150 b\r\n226 done\r\n", {{150, 2, "a\r\nb"}, {226, 1, "done"}}},
      {"220 \xED\x95\x9C\r\n", {{220, 1, "\xED\x95\x9C"}}},
      {"226 partial", {}},  // no line end yet
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stream);
    for (bool bytewise : {false, true}) {
      FtpReplyReader reader;
      std::vector<FtpReply> got;
      if (bytewise) {
        for (char ch : c.stream) {
          reader.Feed(std::string_view(&ch, 1));
          while (auto r = reader.Next()) got.push_back(*r);
        }
      } else {
        // One Feed may complete several replies, as with 230 and 331 above, so Next is called
        // until it has none left.
        reader.Feed(c.stream);
        while (auto r = reader.Next()) got.push_back(*r);
      }
      // This has to stop the test on a mismatch, because the loop below uses the same index for
      // both lists.
      ASSERT_EQ(got.size(), c.replies.size());
      for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].code, c.replies[i].code);
        EXPECT_EQ(got[i].lines.size(), c.replies[i].lines);
        EXPECT_EQ(got[i].Text(), c.replies[i].text);
      }
    }
  }
}

TEST(FtpReplyReader, RejectsWhatIsNotAReply) {
  // The last stream has no line end at all; it must be refused for its length instead of being
  // held as an unfinished line.
  for (const std::string& stream :
       std::vector<std::string>{"hello\r\n", "22 short\r\n", "2200 long code\r\n", "099 low\r\n",
                                std::string(70000, 'x')}) {
    SCOPED_TRACE(stream.substr(0, 20));
    FtpReplyReader reader;
    reader.Feed(stream);
    EXPECT_THROW(reader.Next(), zorn::Error);
  }
}

// The limits of what a server may send as one reply: a line up to 8 KiB and a reply up to
// 1 MiB pass; more is refused, fed at once or in pieces, before it fills memory.
TEST(FtpReplyReader, RefusesRepliesPastItsLimits) {
  // The limit counts the whole line: 4 bytes of "220 ", 8186 of filler and 2 of CR LF make 8192.
  const std::string longLine = "220 " + std::string(8 * 1024 - 6, 'x') + "\r\n";  // 8 KiB
  // Each filler line has 1003 bytes and starts with a blank, so it cannot end the reply. The
  // result may pass the requested size by up to 1011 bytes, the closing line included, which is
  // why the accepted case asks for 2000 less than 1 MiB.
  const auto manyLines = [](size_t bytes) {
    std::string reply = "211-start\r\n";
    while (reply.size() < bytes) reply += " " + std::string(1000, 'y') + "\r\n";
    return reply + "211 end\r\n";
  };
  const struct {
    const char* what;
    std::string stream;
    bool taken;
  } cases[] = {
      {"a line of 8 KiB", longLine, true},
      {"a line over 8 KiB", "220 " + std::string(8 * 1024, 'x') + "\r\n", false},
      {"a line over 8 KiB without its end", "220 " + std::string(9 * 1024, 'x'), false},
      {"a reply just under 1 MiB", manyLines(1024 * 1024 - 2000), true},
      {"a reply over 1 MiB", manyLines(1024 * 1024 + 10), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const size_t piece : {c.stream.size(), size_t{1500}}) {
      FtpReplyReader reader;
      std::optional<FtpReply> reply;
      bool refused = false;
      try {
        for (size_t at = 0; at < c.stream.size() && !reply; at += piece) {
          reader.Feed(std::string_view(c.stream).substr(at, piece));
          reply = reader.Next();
        }
      } catch (const zorn::Error&) {
        refused = true;
      }
      // Both results are checked because an oversized stream must raise an error, not just stay
      // without a reply.
      EXPECT_EQ(refused, !c.taken);
      EXPECT_EQ(reply.has_value(), c.taken);
    }
  }
}

TEST(FtpParse, PassiveReplies) {
  const Endpoint server{0x0A000001, 0x1234};
  EXPECT_EQ(zorn::net::ParsePasvReply("Entering Passive Mode (10,0,0,1,18,52)."), server);
  EXPECT_EQ(zorn::net::ParsePasvReply("Entering Passive Mode 10,0,0,1,18,52"), server);
  EXPECT_EQ(zorn::net::ParsePasvReply("=10,0,0,1,18,52"), server);
  EXPECT_FALSE(zorn::net::ParsePasvReply("Entering Passive Mode (10,0,0,1,18)"));
  EXPECT_FALSE(zorn::net::ParsePasvReply("Entering Passive Mode (10,0,0,256,18,52)"));
  // Digits may not be skipped to make a number fit: the tail "0,0,0,1,18,52" would be a valid
  // address on its own.
  EXPECT_FALSE(zorn::net::ParsePasvReply("(1000,0,0,1,18,52)"));

  EXPECT_EQ(zorn::net::ParseEpsvReply("Entering Extended Passive Mode (|||6446|)"), 6446);
  // The delimiter may be another character than the bar, but three must stand before the port and
  // one after it.
  EXPECT_EQ(zorn::net::ParseEpsvReply("ok (!!!21!)"), 21);
  EXPECT_FALSE(zorn::net::ParseEpsvReply("Entering Extended Passive Mode (|||70000|)"));
  EXPECT_FALSE(zorn::net::ParseEpsvReply("Entering Extended Passive Mode (||6446|)"));
  EXPECT_FALSE(zorn::net::ParseEpsvReply("no brackets"));

  EXPECT_EQ(zorn::net::PortArgument(server), "10,0,0,1,18,52");
}

TEST(FtpParse, SizesAndArguments) {
  EXPECT_EQ(zorn::net::ParseSizeReply("314572800"), 314572800);
  EXPECT_EQ(zorn::net::ParseSizeReply("0"), 0);
  EXPECT_FALSE(zorn::net::ParseSizeReply("12 bytes"));
  EXPECT_FALSE(zorn::net::ParseSizeReply(""));

  // The size in a transfer's opening reply, as wu-ftpd, vsftpd and ProFTPD word it.
  const struct {
    // A number counts only when the word bytes follows it, in any case: "(odd)" is passed over for
    // "(0 Bytes)", and "(2)" gives no size. The closing bracket may be missing. Numbers of up to
    // 18 digits fit int64_t.
    const char* text;
    std::optional<int64_t> size;
  } opening[] = {
      {"Opening BINARY mode data connection for a.zip (1352576 bytes).", 1352576},
      {"Opening BINARY mode data connection for (odd) name.zip (0 Bytes)", 0},
      {"File status okay. About to open data connection.", std::nullopt},
      {"Opening data connection for a (2).zip", std::nullopt},
      {"Opening data connection (bytes)", std::nullopt},
      {"Opening data connection (12 bytes", 12},
      {"(1234567890123456789 bytes)", std::nullopt},  // more than 18 digits
  };
  for (const auto& c : opening) EXPECT_EQ(zorn::net::ParseTransferSize(c.text), c.size) << c.text;

  EXPECT_TRUE(zorn::net::IsSafeArgument(u"/ftpdown/ASP/zorn_Install/"));
  EXPECT_FALSE(zorn::net::IsSafeArgument(u"a\r\nDELE b"));
  EXPECT_FALSE(zorn::net::IsSafeArgument(u"a\nb"));
  // The explicit length keeps the zero character in the string; without it the string would end
  // after "a" and hold nothing to refuse.
  EXPECT_FALSE(zorn::net::IsSafeArgument(std::u16string(u"a\0b", 3)));
}

}  // namespace
