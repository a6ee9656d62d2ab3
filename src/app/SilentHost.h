// The host of a run without the window: the careful operator's fixed answers, every text in
// the installation log, and a stop from outside. A deployment tool's `taskkill` (WM_CLOSE), a
// log-off or shut-down (WM_QUERYENDSESSION, WM_ENDSESSION) and Ctrl+C or a closed console end
// the run at its next step; the process then ends with 1602.
#pragma once

#include <atomic>

#include "net/FtpClient.h"
#include "run/RunHost.h"
#include "sys/win.h"
#include "ui/Dialogs.h"

// The answers of a careful operator: install, yes; the retry question, yes twice, then no.
// Every box's text goes to the log; the last information or error text is kept as the
// reason of a failure. Serves the boxes outside the run too (ui/Dialogs.h).
class UnattendedAnswers : public zorn::ui::BoxAnswerer {
 public:
  static constexpr int kRetries = 2;
  bool Answer(Kind kind, const std::u16string& text, const std::u16string& caption) override;
  const std::u16string& LastMessage() const { return lastMessage_; }

 private:
  int retries_ = 0;
  std::u16string lastMessage_;
};

// The process's one answerer.
UnattendedAnswers& Answers();

class SilentRunHost : public zorn::run::RunHost {
 public:
  SilentRunHost();
  ~SilentRunHost() override;
  SilentRunHost(const SilentRunHost&) = delete;
  SilentRunHost& operator=(const SilentRunHost&) = delete;

  bool AskRetry(const std::u16string& question) override;
  bool AskToAllow(const std::u16string& question) override;
  void Notice(zorn::run::NoticeKind kind, const std::u16string& text) override;
  void Phase(zorn::run::RunPhase) override {}
  void Step(const std::u16string&) override {}
  void Status(const std::u16string&) override {}
  void FileSize(double) override {}
  void TotalSize(double) override {}
  bool StopRequested() override;
  void Stopped() override {}
  void AttemptBegins() override {}
  zorn::net::FtpClient& FileClient() override { return client_; }
  HWND Owner() override { return nullptr; }

  // What asked for the stop, for the log; empty when none did.
  std::u16string StopCause() const;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l);
  static BOOL WINAPI ConsoleControl(DWORD event);
  static void RequestStop(int cause);
  // Delivers what waits for the hidden window (a close request among it).
  void PumpMessages();

  zorn::net::FtpClient client_;
  zorn::sys::unique_hwnd window_;
};
