// The window as the host of an installation run: its boxes, its two bars and labels, its
// stop button and its FTP client.
#pragma once

#include "app/CM_Installer10.h"
#include "run/RunHost.h"

class WindowRunHost : public zorn::run::RunHost {
 public:
  explicit WindowRunHost(TCMInstaller& window) : window_(window) {}

  bool AskRetry(const std::u16string& question) override;
  bool AskToAllow(const std::u16string& question) override;
  void Notice(zorn::run::NoticeKind kind, const std::u16string& text) override;
  void Phase(zorn::run::RunPhase phase) override;
  void Step(const std::u16string& text) override;
  void Status(const std::u16string& text) override;
  void FileSize(double bytes) override;
  void TotalSize(double bytes) override;
  bool StopRequested() override;
  void Stopped() override;
  void AttemptBegins() override;
  zorn::net::FtpClient& FileClient() override { return window_.IdFTP1; }
  std::unique_ptr<zorn::zip::TZipExtractor> TakeExtractor() override;
  HWND Owner() override { return window_.Handle(); }

 private:
  TCMInstaller& window_;
};
