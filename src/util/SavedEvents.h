// The FTP client's event handlers as they were, put back when the object goes; meanwhile a
// routine may give the listeners another picture of its work (one piece of work over several
// transfers, a status text of its own, or silence for a file the bars do not show).
#pragma once

#include "net/FtpClient.h"

namespace zorn::util {

class SavedEvents {
 public:
  explicit SavedEvents(net::FtpClient& client)
      : client_(client),
        status_(client.OnStatus),
        begin_(client.OnWorkBegin),
        work_(client.OnWork),
        end_(client.OnWorkEnd) {}
  ~SavedEvents() {
    client_.OnStatus = status_;
    client_.OnWorkBegin = begin_;
    client_.OnWork = work_;
    client_.OnWorkEnd = end_;
  }

  // No work events at all until the object goes.
  void Silence() {
    client_.OnWorkBegin = nullptr;
    client_.OnWork = nullptr;
    client_.OnWorkEnd = nullptr;
  }
  // The attempts are one piece of work: the client's own begin and end stay silent.
  void BeginOneWork() {
    client_.OnWorkBegin = nullptr;
    client_.OnWorkEnd = nullptr;
    if (begin_) begin_(net::WorkMode::Read, 0);
  }
  void EndOneWork() noexcept {
    try {
      if (end_) end_(net::WorkMode::Read);
    } catch (...) {  // the download's own outcome is what the caller hears
    }
  }
  // A work event with the bytes held: keeps the bars where they are and lets a stop through.
  void Work(int64_t held) {
    if (work_) work_(net::WorkMode::Read, held);
  }
  // The status listener hears `text` for everything the client says until RestoreStatus().
  void StatusAs(const std::u16string& text) {
    client_.OnStatus = [listener = status_, text](net::FtpStatus status, const std::u16string&) {
      if (listener) listener(status, text);
    };
    client_.OnStatus(net::FtpStatus::Connecting, text);
  }
  void RestoreStatus() { client_.OnStatus = status_; }

 private:
  net::FtpClient& client_;
  const decltype(net::FtpClient::OnStatus) status_;
  const decltype(net::FtpClient::OnWorkBegin) begin_;
  const decltype(net::FtpClient::OnWork) work_;
  const decltype(net::FtpClient::OnWorkEnd) end_;
};

}  // namespace zorn::util
