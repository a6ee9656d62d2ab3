// The operation frame: properties, re-entry, cancellation, failures of event handlers,
// the inactive component and settings made while it is being loaded.
#include <gtest/gtest.h>

#include <stdexcept>

#include "ZipTestUtil.h"

namespace zorn::zip::test {
namespace {

TEST(Frame, PlainProperties) {
  TZipExtractor zx;
  zx.SetVersion(u"9.9");
  // The version is fixed: the value passed to SetVersion is ignored.
  EXPECT_EQ(zx.Version(), u"1.4.0.0001");
  zx.SetPasswordReqCount(40);
  // Too large a count is not refused but cut to the limit, 40 to 15.
  EXPECT_EQ(zx.PasswordReqCount(), 15u);
  EXPECT_EQ(zx.State(), ZsDisabled);
  EXPECT_EQ(zx.NoSkipping(), (TZXSkipAborts{StDupName, StReadError}));
  zx.SetZipFileName(Fixture("basic.zip"));
  EXPECT_EQ(zx.State(), ZsIdle);
  EXPECT_EQ(zx.ErrCode(), 0);
  EXPECT_EQ(zx.ErrMessage(), u"Success");
}

// A tick arrives while basic.zip is being loaded, and its handler tries a second load and a
// property change. Both must be refused without disturbing the load.
TEST(Frame, ReentryIsRefusedAndCounted) {
  TZipExtractor zx;
  zx.SetUnattended(true);
  zx.SetExtrBaseDir(u"C:\\before");
  int inner = -1;
  std::vector<TZXStates> states;
  zx.OnStateChange = [&](TZipExtractor&, TZXStates s, bool&) { states.push_back(s); };
  zx.OnTick = [&](TZipExtractor& z) {
    // Ticks can come more than once; after the first attempt inner is 27, so the two calls are
    // made only once and BlockedCnt is exactly 2.
    if (inner != -1) return;
    inner = z.Body().Run(std::make_unique<TZXOpSetZipFileName>(Fixture("dups.zip")));
    z.SetExtrBaseDir(u"C:\\after");
  };
  zx.SetZipFileName(Fixture("basic.zip"));
  EXPECT_EQ(inner, 27);
  EXPECT_EQ(zx.ExtrBaseDir(), u"C:\\before");
  EXPECT_EQ(zx.BlockedCnt(), 2);
  EXPECT_EQ(zx.Count(), 5);  // the running load went on
  EXPECT_EQ(zx.State(), ZsReentered);
  // One ZsReentry for each refused call, and at the end ZsReentered in place of ZsIdle.
  EXPECT_EQ(states, (std::vector<TZXStates>{ZsBusy, ZsReentry, ZsReentry, ZsReentered}));
  // Refused calls are counted but are not recorded as an error of the running load.
  EXPECT_EQ(zx.ErrCode(), 0);
}

TEST(Frame, CancellationEndsTheOperationWithoutABox) {
  for (bool byProperty : {true, false}) {
    SCOPED_TRACE(byProperty);
    TZipExtractor zx;
    Recorder rec(zx);
    int ticks = 0;
    if (byProperty) {
      zx.OnTick = [&](TZipExtractor& z) {
        if (++ticks == 3) z.SetCancel(false);  // any value asks for cancellation
      };
    } else {
      zx.OnCheckTerminate = [&](TZipExtractor&, bool& abort) {
        // Stays true for later checks as well, where the property needs to be set only once.
        if (++ticks >= 3) abort = true;
      };
    }
    // An archive with very many entries, so the load is still going on at the third tick; the
    // count below 66000 shows that it broke off early.
    zx.SetZipFileName(Fixture("zip64_many.zip"));
    EXPECT_EQ(zx.ErrCode(), 143);
    EXPECT_EQ(zx.ErrMessage(), u"User canceled operation");
    EXPECT_TRUE(rec.boxes.empty());
    EXPECT_LT(zx.Count(), 66000);
  }
}

TEST(Frame, AFailingHandlerEndsTheOperationWithId1) {
  TZipExtractor zx;
  Recorder rec(zx);
  zx.OnTick = [](TZipExtractor&) { throw std::runtime_error("boom"); };
  zx.SetZipFileName(Fixture("basic.zip"));
  EXPECT_EQ(zx.ErrCode(), 1);
  ASSERT_EQ(rec.boxes.size(), 1u);
  EXPECT_EQ(rec.boxes[0].text, u"Unknown Error: boom");
  // A failed load still returns to ZsIdle, so the component can be used again.
  EXPECT_EQ(zx.State(), ZsIdle);

  // zorn::Error carries UTF-16 text, which has to reach the message unchanged.
  zx.OnTick = [](TZipExtractor&) { throw zorn::Error(u"설치 실패"); };
  zx.SetZipFileName(Fixture("basic.zip"));
  EXPECT_EQ(zx.ErrMessage(), u"Unknown Error: 설치 실패");
}

// Being inactive is reported as error 60, while an operation started in that state is refused with
// 27 and loads nothing.
TEST(Frame, AnInactiveComponentRunsNothing) {
  TZipExtractor zx;
  zx.SetActive(false);
  EXPECT_EQ(zx.State(), ZsDisabled);
  EXPECT_EQ(zx.ErrCode(), 60);
  EXPECT_EQ(zx.ErrMessage(), u"not Active");
  EXPECT_EQ(zx.Body().Run(std::make_unique<TZXOpSetZipFileName>(Fixture("basic.zip"))), 27);
  EXPECT_EQ(zx.Count(), 0);
  zx.SetActive(true);
  EXPECT_EQ(zx.State(), ZsIdle);
  zx.SetZipFileName(Fixture("basic.zip"));
  EXPECT_EQ(zx.Count(), 5);
}

TEST(Frame, DeactivationDuringAnOperationWaitsForItsEnd) {
  TZipExtractor zx;
  zx.SetUnattended(true);
  zx.OnTick = [](TZipExtractor& z) {
    // Asked on each tick, so the component is switched off only while it still counts as active.
    // The load finishes with all five entries and the state turns to ZsDisabled after it.
    if (z.Active()) z.SetActive(false);
  };
  zx.SetZipFileName(Fixture("basic.zip"));
  EXPECT_EQ(zx.Count(), 5);
  EXPECT_EQ(zx.State(), ZsDisabled);
  EXPECT_FALSE(zx.Active());
}

// Between BeginLoad and Loaded a new archive name is only remembered: the count stays 0 until
// Loaded opens the archive.
TEST(Frame, ANameSetWhileLoadingIsAppliedByLoaded) {
  TZipExtractor zx;
  zx.SetUnattended(true);
  zx.BeginLoad();
  zx.SetZipFileName(Fixture("basic.zip"));
  EXPECT_EQ(zx.Count(), 0);
  zx.Loaded();
  EXPECT_EQ(zx.Count(), 5);
}

TEST(Frame, ProgressPercentages) {
  TZXProgress p;
  p.SetTotalSize(0);
  p.NewItem(u"empty", 0);
  // An item of size 0 gives 0 percent; dividing by its size has to be avoided.
  EXPECT_EQ(p.ItemPerCent(), 0);
  p.NewItem(u"three", 3);
  p.Advance(1);
  // One byte of three is 33.3 percent, cut to a whole number. The total stays at 0 because the
  // total size was set to 0.
  EXPECT_EQ(p.ItemPerCent(), 33);
  EXPECT_EQ(p.TotalPerCent(), 0);
  p.SetTotalCount(7);  // a new count clears the record
  EXPECT_EQ(p.ItemNumber(), 0);
  EXPECT_EQ(p.TotalCount(), 7);
}

}  // namespace
}  // namespace zorn::zip::test
