// The order of releases: what is refused, what is taken, what the log says and what is
// recorded afterwards.
#include <gtest/gtest.h>

#include "base/utf.h"
#include "install/Downgrade.h"

namespace zorn::install {
namespace {

TEST(DowngradeDecision, RefusesAReleaseOlderThanTheInstalledOneOrWithoutItsNumber) {
  constexpr auto none = std::nullopt;
  const struct {
    std::optional<uint32_t> list, installed;
    ReleaseOrder order;
    std::u16string refused_line;  // the log's line when nobody allows it
    std::optional<uint32_t> recorded;
  } cases[] = {
      {none, none, ReleaseOrder::Unnumbered, u"release: none signed (installed: none recorded): not compared", none},
      // Once a number is recorded, a list without one is refused like an older one.
      {none, 5, ReleaseOrder::Older,
       u"release: none signed (installed: 5): a release without a signed number over the "
       u"installed 5; refused",
       none},
      {7, none, ReleaseOrder::FirstKnown, u"release 7 (installed: none recorded): taken", 7},
      {5, 5, ReleaseOrder::NotOlder, u"release 5 (installed: 5): taken", 5},
      {7, 5, ReleaseOrder::NotOlder, u"release 7 (installed: 5): taken", 7},
      {4, 5, ReleaseOrder::Older,
       u"release 4 (installed: 5): older release 4 than the installed 5; refused", 5},
      {1, 4294967295u, ReleaseOrder::Older,
       u"release 1 (installed: 4294967295): older release 1 than the installed 4294967295; refused",
       4294967295u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.refused_line));
    const DowngradeVerdict verdict = DowngradeDecision(c.list, c.installed);
    EXPECT_EQ(verdict.order, c.order);
    EXPECT_EQ(verdict.Older(), c.order == ReleaseOrder::Older);
    EXPECT_EQ(verdict.refusal.empty(), !verdict.Older());
    EXPECT_EQ(DowngradeLogLine(verdict, u""), c.refused_line);
    // The record keeps the highest release installed, also after an allowed older one.
    EXPECT_EQ(ReleaseToRecord(c.list, c.installed), c.recorded);
  }
}

TEST(DowngradeDecision, TheRefusalAndWhoAllowedIt) {
  const DowngradeVerdict verdict = DowngradeDecision(4, 5);
  EXPECT_EQ(verdict.refusal, u"older release 4 than the installed 5");
  EXPECT_EQ(DowngradeLogLine(verdict, u"/ALLOWDOWNGRADE"),
            u"release 4 (installed: 5): older release 4 than the installed 5; allowed by "
            u"/ALLOWDOWNGRADE");
  EXPECT_EQ(DowngradeLogLine(verdict, u"the operator"),
            u"release 4 (installed: 5): older release 4 than the installed 5; allowed by the "
            u"operator");
  // Who allowed it means nothing where nothing was refused.
  EXPECT_EQ(DowngradeLogLine(DowngradeDecision(6, 5), u"/ALLOWDOWNGRADE"),
            u"release 6 (installed: 5): taken");
}

}  // namespace
}  // namespace zorn::install
