// The widget layer on real windows: ranges, sizing, accelerators, focus order, timers,
// message boxes and the default error display.
#include <gtest/gtest.h>

#include <cmath>

#include "sys/win.h"
#include <commctrl.h>

#include "support/BoxWatcher.h"
#include "ui/Button.h"
#include "ui/Dialogs.h"
#include "ui/Edit.h"
#include "ui/Form.h"
#include "ui/Label.h"
#include "ui/Panel.h"
#include "ui/ProgressBar.h"
#include "ui/Timer.h"

namespace zorn::ui {
namespace {

using test::BoxWatcher;
using test::PumpFor;

// gtest builds a new fixture for each test, so every test starts with an empty form, and no
// control, focus or tab order carries over from the test before.
class Widgets : public testing::Test {
 protected:
  Form form{u"ZTestForm", u"TestForm", u"Test"};
};

TEST_F(Widgets, ProgressBarKeepsItsPositionInsideTheRange) {
  auto* bar = form.Add<ProgressBar>(u"bar");
  struct {
    double minimum, maximum, position, expected;
  } cases[] = {
      {0, 100, 50.5, 50.5}, {0, 100, 150, 100}, {0, 100, -1, 0},
      {10, 20, 5, 10},      {0, 1e9, 7.25e8, 7.25e8},
      // A maximum not above the minimum keeps any position; it does not move the minimum.
      // Two files whose sizes the server does not tell give the maximum -3.
      {0, 0, 3, 3},         {0, -3, 2048, 2048},  {0, -1, -5, -5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.minimum << ".." << c.maximum << " " << c.position);
    // The bar is reused, so both limits go in before the position. Set first, 7.25e8 would still
    // meet the previous case's 10..20 and be cut to 20.
    bar->SetMinimum(c.minimum);
    bar->SetMaximum(c.maximum);
    bar->SetPosition(c.position);
    EXPECT_DOUBLE_EQ(bar->Position(), c.expected);
    EXPECT_DOUBLE_EQ(bar->Minimum(), c.minimum);
    EXPECT_DOUBLE_EQ(bar->Maximum(), c.maximum);
    // The native control holds whole numbers: 50.5 stays 50.5 in Position() but is 51 here, since
    // llround rounds halves away from zero.
    EXPECT_EQ(::SendMessageW(bar->Handle(), PBM_GETPOS, 0, 0), std::llround(c.expected));
  }
  // The last case left 0..-1 with position -5; the minimum is still 0, so this makes the range a
  // real one again before 90 is set.
  bar->SetMaximum(100);
  bar->SetPosition(90);
  bar->SetMaximum(40);  // a smaller range pulls the position in
  EXPECT_DOUBLE_EQ(bar->Position(), 40);
}

TEST_F(Widgets, RightAlignedLabelKeepsItsRightEdge) {
  auto* label = form.Add<Label>(u"label");
  label->Place(674, 282);
  label->SetRightAligned(722);
  for (const char16_t* text : {u"설치정보", u"다운로드 (1.00Kb/2.00Kb)", u""}) {
    label->SetCaption(text);
    EXPECT_EQ(label->Left() + label->Width(), 722) << label->Width();
  }
  label->SetCaption(u"설치정보");
  // The edge check alone would also pass for a label that stays at left 722 with width 0, so the
  // width is checked too.
  EXPECT_GT(label->Width(), 20);
}

TEST_F(Widgets, ButtonAcceleratorIsTheLetterAfterTheAmpersand) {
  auto* button = form.Add<Button>(u"button");
  button->SetCaption(u"확인(&A)");
  EXPECT_TRUE(button->HasAccelerator(L'a'));
  EXPECT_TRUE(button->HasAccelerator(L'A'));
  EXPECT_FALSE(button->HasAccelerator(L'X'));
  // A doubled ampersand stands for a literal one, so the D after it is plain text.
  button->SetCaption(u"R&&D");
  EXPECT_FALSE(button->HasAccelerator(L'D'));
}

TEST_F(Widgets, TabOrderFollowsContainersSkipsDisabledAndWraps) {
  // Panels and edits are created in the reverse of their tab order, so a list in creation order
  // (c, a, b) cannot pass. Panels sort first, then the edits inside each: b, a, then c.
  auto* second = form.Add<Panel>(u"second");
  auto* first = form.Add<Panel>(u"first");
  first->SetTabOrder(0);
  second->SetTabOrder(1);
  auto* a = first->Add<Edit>(u"a");
  auto* b = first->Add<Edit>(u"b");
  auto* c = second->Add<Edit>(u"c");
  b->SetTabOrder(0);
  a->SetTabOrder(1);
  form.Show();
  const std::vector<Control*> expected{b, a, c};
  EXPECT_EQ(form.TabStops(), expected);

  b->SetFocus();
  form.SelectNext(b, true);
  EXPECT_EQ(form.ActiveControl(), a);
  a->SetEnabled(false);
  // Starts from b again so that the disabled a lies directly in the way; from a, the next stop
  // would be c even without skipping.
  form.SelectNext(b, true);
  EXPECT_EQ(form.ActiveControl(), c);  // the disabled one is skipped
  form.SelectNext(c, true);
  EXPECT_EQ(form.ActiveControl(), b);  // wraps to the first
  form.SelectNext(b, false);
  EXPECT_EQ(form.ActiveControl(), c);  // and back to the last
}

TEST_F(Widgets, TimerWhoseHandlerDisablesItFiresOnce) {
  Timer timer(u"timer");
  int fired = 0;
  timer.OnTimer = [&] {
    timer.SetEnabled(false);
    ++fired;
  };
  timer.SetInterval(1);
  timer.SetEnabled(true);
  // At an interval of 1 ms, a timer that outlived its handler's SetEnabled(false) would have time
  // to fire many more times.
  PumpFor(300);
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(timer.Enabled());
}

TEST_F(Widgets, MessageBoxesAreAnsweredAndCaptioned) {
  BoxWatcher watcher(IDYES);
  EXPECT_TRUE(AskYesNo(u"설치 하시겠습니까?"));
  // The answer is set before each call, because AskYesNo returns only after its box has been
  // answered.
  watcher.SetAnswer(IDNO);
  EXPECT_FALSE(AskYesNo(u"다시 하시겠습니까?"));
  watcher.SetAnswer(IDOK);
  ShowInfo(u"첫째 줄\r둘째 줄");
  ShowPlain(u"get error: Socket Error # 10061");
  const auto boxes = watcher.Boxes();
  // The boxes are indexed in the order they were shown, two questions, the info box, then the
  // plain one, so a wrong count has to end the test here.
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0].caption, kQuestionCaption);
  EXPECT_EQ(boxes[0].text, u"설치 하시겠습니까?");
  EXPECT_EQ(boxes[2].caption, kInfoCaption);
  // This is the title UiEnvironment::SetUp passes to Application::Initialize; the two must change
  // together.
  EXPECT_EQ(boxes[3].caption, u"Tamsel 프로그램 설치");
  EXPECT_EQ(boxes[3].text, u"get error: Socket Error # 10061");
}

TEST_F(Widgets, EventErrorsGoToTheErrorBoxExceptTheSilentAbort) {
  BoxWatcher watcher(IDOK);
  bool after = false;
  RunEvent([] { throw AbortError(); });
  RunEvent([] { throw Error(u"Unable to write to C:\\zorn_ERP10\\zorn_Update.ini"); });
  // Runs only if the two throwing events before it let no exception out of RunEvent.
  RunEvent([&] { after = true; });
  EXPECT_TRUE(after);
  const auto boxes = watcher.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Unable to write to C:\\zorn_ERP10\\zorn_Update.ini");
  EXPECT_EQ(boxes[0].caption, u"Tamsel 프로그램 설치");
}

TEST_F(Widgets, ClickOnADisabledControlRaisesNothing) {
  auto* panel = form.Add<Panel>(u"panel");
  panel->SetBounds(10, 10, 100, 30);
  int clicks = 0;
  panel->OnClick = [&](Control&) { ++clicks; };
  form.SetBounds(0, 0, 200, 100);
  form.Show();
  panel->SetEnabled(false);
  // In the form's client coordinates, the panel covers x 10 to 110 and y 10 to 40, so (50, 20)
  // falls on it.
  const POINT inside{50, 20};
  ::SendMessageW(form.Handle(), WM_NULL, 0, 0);
  // A real click through the input queue: the system does not deliver it to a disabled window.
  POINT screen = inside;
  ::ClientToScreen(form.Handle(), &screen);
  ::SetCursorPos(screen.x, screen.y);
  // No movement flag is set, so both button events act where SetCursorPos left the cursor.
  INPUT in[2]{};
  in[0].type = in[1].type = INPUT_MOUSE;
  in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  ::SendInput(2, in, sizeof(INPUT));
  // SendInput only queues the events; the handler can run only while messages are pumped.
  PumpFor(200);
  EXPECT_EQ(clicks, 0);
  // The same click at the same point now has to count, which shows that the zero above came from
  // the disabled state and not from a click that missed.
  panel->SetEnabled(true);
  ::SendInput(2, in, sizeof(INPUT));
  PumpFor(200);
  EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace zorn::ui
