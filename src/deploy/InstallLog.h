// The installation log: one UTF-8 file, appended, one section per run (version, system,
// user, elevation, command line) and then one timed line per step. Secrets registered with
// it (the operator's password, the file server's password, their scrambled forms) never
// reach the file: any occurrence is written as "***". Portable; the file and the facts
// come through the deployment port.
#pragma once

#include <string>
#include <vector>

namespace zorn::deploy {

class InstallLog {
 public:
  static InstallLog& Get();

  // Starts a section in the file at path (appended to what is there). Lines before Open go
  // nowhere.
  void Open(const std::u16string& path, const std::u16string& version,
            const std::u16string& commandLine, const std::u16string& mode);
  bool IsOpen() const { return !path_.empty(); }
  const std::u16string& Path() const { return path_; }

  // One line: the local time, two blanks, the text with every secret masked. Line breaks
  // inside the text become " | " so that each step stays one line.
  void Line(const std::u16string& text);

  // A text that must never be written (nothing happens for an empty text).
  void AddSecret(const std::u16string& secret);

  // The text as it would be written, secrets masked.
  std::u16string Masked(std::u16string text) const;

  // Forgets the file and the secrets (tests).
  void Close();

 private:
  void Write(const std::u16string& line);

  std::u16string path_;
  std::vector<std::u16string> secrets_;
};

// The one call the installer's steps use: a timed line in the installation log.
void LogStep(const std::u16string& text);

// "12.3 MB" style figures for the file lines: bytes, seconds and the rate.
std::u16string TransferFigures(long long bytes, double seconds, long long resumedFrom);

}  // namespace zorn::deploy
