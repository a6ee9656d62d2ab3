// The unattended host: fixed answers, the log, and the stop requests of the system.
#include "app/SilentHost.h"

#include "deploy/InstallLog.h"

using zorn::deploy::LogStep;
using Kind = zorn::ui::BoxAnswerer::Kind;

namespace {

// The causes of a stop, set from the window procedure or the console's own thread.
enum StopCauseId : int { kNoStop, kCloseRequest, kSessionEnd, kConsole };
std::atomic<int> g_stopCause{kNoStop};

constexpr wchar_t kSilentWindowClass[] = L"TCMInstallerSilent";

}  // namespace

bool UnattendedAnswers::Answer(Kind kind, const std::u16string& text, const std::u16string&) {
  bool yes = true;
  std::u16string answer = u"OK";
  if (kind == Kind::InfoQuestion) {  // the retry question
    yes = retries_ < kRetries;
    if (yes) ++retries_;
    answer = yes ? u"yes (retry " + zorn::U16(std::to_string(retries_)) + u" of " +
                       zorn::U16(std::to_string(kRetries)) + u")"
                 : u"no (retries used up)";
  } else if (kind == Kind::Question) {
    answer = u"yes";
  } else {
    lastMessage_ = text;
  }
  LogStep(u"box: " + text + u" -> " + answer);
  return yes;
}

UnattendedAnswers& Answers() {
  static UnattendedAnswers answers;
  return answers;
}

SilentRunHost::SilentRunHost() {
  g_stopCause = kNoStop;
  WNDCLASSW wc{};
  wc.lpfnWndProc = &SilentRunHost::WindowProc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = kSilentWindowClass;
  ::RegisterClassW(&wc);  // a second host of the process finds it registered
  // A top-level window that is never shown: `taskkill` and the session's end reach the
  // top-level windows of a process, message-only windows they do not.
  window_.reset(::CreateWindowExW(0, kSilentWindowClass, L"zorn_Install", WS_POPUP, 0, 0, 0, 0,
                                  nullptr, nullptr, wc.hInstance, nullptr));
  ::SetConsoleCtrlHandler(&SilentRunHost::ConsoleControl, TRUE);
  zorn::run::StopTransfersOnRequest(client_, *this);
}

SilentRunHost::~SilentRunHost() { ::SetConsoleCtrlHandler(&SilentRunHost::ConsoleControl, FALSE); }

// The first cause is kept. May run on the console's own thread: nothing but the flag here.
void SilentRunHost::RequestStop(int cause) {
  int none = kNoStop;
  g_stopCause.compare_exchange_strong(none, cause);
}

LRESULT CALLBACK SilentRunHost::WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_CLOSE:
      RequestStop(kCloseRequest);
      return 0;  // the window stays until the run has ended
    case WM_QUERYENDSESSION:
      RequestStop(kSessionEnd);
      return TRUE;
    case WM_ENDSESSION:
      if (w) RequestStop(kSessionEnd);
      return 0;
    default:
      return ::DefWindowProcW(window, message, w, l);
  }
}

BOOL WINAPI SilentRunHost::ConsoleControl(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT ||
      event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    RequestStop(kConsole);
    return TRUE;
  }
  return FALSE;
}

void SilentRunHost::PumpMessages() {
  MSG message;
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

bool SilentRunHost::StopRequested() {
  PumpMessages();
  return g_stopCause != kNoStop;
}

std::u16string SilentRunHost::StopCause() const {
  switch (g_stopCause.load()) {
    case kCloseRequest:
      return u"a close request (WM_CLOSE)";
    case kSessionEnd:
      return u"the session ends";
    case kConsole:
      return u"the console's stop (Ctrl+C or closed)";
    default:
      return {};
  }
}

bool SilentRunHost::AskRetry(const std::u16string& question) {
  if (StopRequested()) {
    LogStep(u"box: " + question + u" -> no (stopped)");
    return false;
  }
  return Answers().Answer(Kind::InfoQuestion, question, {});
}

// Unattended, what the run refuses stays refused: a switch allows it (/ALLOWDOWNGRADE).
bool SilentRunHost::AskToAllow(const std::u16string& question) {
  LogStep(u"box: " + question + u" -> no (unattended: a switch allows it)");
  return false;
}

void SilentRunHost::Notice(zorn::run::NoticeKind kind, const std::u16string& text) {
  using zorn::run::NoticeKind;
  Answers().Answer(kind == NoticeKind::Info    ? Kind::Info
                   : kind == NoticeKind::Plain ? Kind::Plain
                                               : Kind::Error,
                   text, {});
}
