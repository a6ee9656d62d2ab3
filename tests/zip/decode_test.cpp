// The way each entry is decoded: deflated entries of known sizes within the bound inflate in
// one call, larger ones and those followed by a data descriptor stream, stored ones are
// copied; and a damaged deflated entry fails the same way, with the same texts, either way.
#include <gtest/gtest.h>

#include "ExtractTestUtil.h"

namespace zorn::zip::test {
namespace {

namespace fs = std::filesystem;

// The test archives' small entries lie below this bound, their large ones above it.
constexpr DecodeWay kSmallBound{"64 KiB in one call", 64 * 1024};

constexpr const char16_t* kOneCall = u"inflated in one call";
constexpr const char16_t* kStreamed = u"inflated, streamed";
constexpr const char16_t* kStored = u"stored";

// How each entry was decoded, as the trace tells it ("Decoding NAME: HOW").
std::map<std::u16string, std::u16string> Ways(const Recorder& rec) {
  const std::u16string prefix = u"Trace: Decoding ";
  std::map<std::u16string, std::u16string> ways;
  for (const auto& m : rec.messages) {
    if (!m.text.starts_with(prefix)) continue;
    const size_t colon = m.text.rfind(u": ");
    ways[m.text.substr(prefix.size(), colon - prefix.size())] = m.text.substr(colon + 2);
  }
  return ways;
}

TEST(Decode, EachEntryTakesTheWayItsSizesGive) {
  const struct {
    const char* archive;
    const char16_t* password;
    std::map<std::u16string, std::u16string> ways;
  } cases[] = {
      {"ways.zip", u"",
       {{u"small.txt", kOneCall}, {u"large.txt", kStreamed}, {u"random.bin", kStored}}},
      {"ways_enc.zip", u"secret", {{u"small.txt", kOneCall}, {u"large.txt", kStreamed}}},
      // Sizes given only after the data (data descriptors), by Python's zipfile and Info-ZIP zip.
      {"dd.zip", u"", {{u"dd1.txt", kStreamed}, {u"sub\\dd2.txt", kStreamed}}},
      {"enc_dd.zip", u"secret", {{u"-", kStreamed}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive);
    TempDir dir;
    TZipExtractor zx;
    Recorder rec(zx);
    zx.SetTrace(true);
    zx.SetUnattended(true);
    zx.SetPassword(c.password);
    EXPECT_EQ(ExtractTo(zx, Fixture(c.archive), dir / u"out", kSmallBound), 0);
    EXPECT_EQ(Ways(rec), c.ways);
    ExpectSameTree(dir.Path() / "out", FixtureFile("ref") / c.archive);
  }
}

// What an extraction leaves to tell about a failure: the result, the boxes, the skipped
// entries with their ids and texts, the files written.
struct Failure {
  int result = 0;
  std::vector<std::u16string> boxes;
  std::vector<std::u16string> problems;
  std::vector<std::u16string> files;
  bool operator==(const Failure&) const = default;
};

void PrintTo(const Failure& f, std::ostream* os) {
  *os << "result " << f.result;
  for (const auto* list : {&f.boxes, &f.problems, &f.files}) {
    *os << " |";
    for (const auto& text : *list) *os << " " << Utf16ToUtf8(text) << ";";
  }
}

Failure ExtractDamaged(const char* archive, const DecodeWay& way) {
  TempDir dir;
  TZipExtractor zx;
  Recorder rec(zx);
  Failure f;
  f.result = ExtractTo(zx, Fixture(archive), dir / u"out", way);
  for (const auto& b : rec.boxes) f.boxes.push_back(b.text);
  for (const auto& [name, p] : zx.Body().FProblemList) {
    f.problems.push_back(ZXFormat(u"%s %d %d: %s", {name, int64_t{p.FErrCode},
                                                    static_cast<int64_t>(p.FSkipCode),
                                                    p.FErrMessage}));
  }
  for (const auto& [name, state] : Snapshot(dir.Path() / "out")) f.files.push_back(name);
  return f;
}

// Damage that the one-call decoder alone would report otherwise: a stream cut short (bad data
// to libdeflate, a CRC error when streamed), an entry longer than its size (no room in the
// buffer; streamed, the size error), a CRC that differs; and a deflated entry without any
// stored byte, which is an empty file either way.
TEST(Decode, DamagedEntriesFailAlikeEitherWay) {
  const std::vector<std::u16string> all{u"one.txt", u"three.txt", u"two.txt"};
  const std::vector<std::u16string> withoutTwo{u"one.txt", u"three.txt"};
  const struct {
    const char* archive;
    int result;
    int id;               // of the skipped entry two.txt, or 0
    const char16_t* box;  // the box that ends the operation, or none
    const std::vector<std::u16string>& files;
  } cases[] = {
      {"bad_deflate.zip", 161, 0, u"ZLib Error: Data error", {u"one.txt"}},
      {"cut_deflate.zip", 0, ZS_CRCError, nullptr, withoutTwo},
      {"crc_deflated.zip", 0, ZS_CRCError, nullptr, withoutTwo},
      {"too_long.zip", 0, ZS_WrongLength, nullptr, withoutTwo},
      {"deflated_no_bytes.zip", 0, 0, nullptr, all},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive);
    const Failure oneCall = ExtractDamaged(c.archive, kBothWays[0]);
    const Failure streamed = ExtractDamaged(c.archive, kBothWays[1]);
    EXPECT_EQ(oneCall, streamed);
    EXPECT_EQ(oneCall.result, c.result);
    EXPECT_EQ(oneCall.files, c.files);
    ASSERT_EQ(oneCall.problems.size(), c.id ? 1u : 0u);
    if (c.id) {
      EXPECT_TRUE(oneCall.problems[0].starts_with(ZXFormat(u"two.txt %d ", {int64_t{c.id}})))
          << Utf16ToUtf8(oneCall.problems[0]);
    }
    EXPECT_EQ(oneCall.boxes, c.box ? std::vector<std::u16string>{c.box}
                                   : std::vector<std::u16string>{});
  }
}

}  // namespace
}  // namespace zorn::zip::test
