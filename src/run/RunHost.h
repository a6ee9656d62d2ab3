// What an installation run asks of its surroundings. The window answers with its boxes, its
// two progress bars, its labels and its stop button; an unattended run answers with fixed
// answers and writes every text to the installation log.
#pragma once

#include <memory>
#include <string>

#include "net/FtpClient.h"
#include "sys/win.h"
#include "zip/ZipExtr.h"

namespace zorn::run {

// A run's two phases: connecting and fetching the library (working), then sizing,
// downloading and unpacking the archives (transferring).
enum class RunPhase { Working, Transferring };

// A notice's kind: a refusal or failure (an information box), an error of the network
// components (the plain box), or an error no step expects (the default error box).
enum class NoticeKind { Info, Plain, Fault };

class RunHost {
 public:
  virtual ~RunHost() = default;

  // The retry question after a failed or stopped download or unpack; true: try again.
  virtual bool AskRetry(const std::u16string& question) = 0;
  // A question that would let the run do what it otherwise refuses (an older release over a
  // newer one); true: yes. Unattended, the answer is no: a switch allows it instead.
  virtual bool AskToAllow(const std::u16string& question) = 0;
  virtual void Notice(NoticeKind kind, const std::u16string& text) = 0;

  virtual void Phase(RunPhase phase) = 0;
  // The line that names the current step ("시스템 파일 다운로드 중....").
  virtual void Step(const std::u16string& text) = 0;
  // The status line under the bars.
  virtual void Status(const std::u16string& text) = 0;
  // The maxima of the bars: the next file's (or files') bytes, and the run's bytes in all;
  // a new total starts the total bar over.
  virtual void FileSize(double bytes) = 0;
  virtual void TotalSize(double bytes) = 0;

  // Whether a stop was asked for. Asked between the run's steps and while it unpacks; a
  // transfer sees it through the client's own events.
  virtual bool StopRequested() = 0;
  // A stop ended a step: the display returns to its state before the transfer.
  virtual void Stopped() = 0;

  // A new attempt begins (the first, or a retry's): the stop button is ready to stop it.
  virtual void AttemptBegins() = 0;

  // The FTP client the run uses, its status and work events bound to this host's display (a
  // work event raises zorn::AbortError once a stop is asked for).
  virtual net::FtpClient& FileClient() = 0;
  // The extractor the first unpack takes over, when the surroundings hold one (null: the
  // unpack makes its own).
  virtual std::unique_ptr<zip::TZipExtractor> TakeExtractor() { return nullptr; }
  // The window that owns what the shell shows for the run; null without a window.
  virtual HWND Owner() = 0;
};

// Binds the client's work event to the host's stop: once a stop is asked for, the transfer is
// aborted and zorn::AbortError raised, as the window's stop button does. For hosts without a
// display of their own.
void StopTransfersOnRequest(net::FtpClient& client, RunHost& host);

}  // namespace zorn::run
