// Files other programs hold, for the Windows tests of updates over them: a file held open
// with given sharing, a program running from the installation folder, and the check that no
// file of the extractor's own is left.
#pragma once

#include <filesystem>
#include <string>

#include "sys/win.h"
#include "zip/ZXReplace.h"

namespace zorn::zip::test {

inline sys::unique_file HoldOpen(const std::filesystem::path& file, DWORD share) {
  return sys::unique_file(::CreateFileW(file.wstring().c_str(), GENERIC_READ, share, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

inline bool NoOwnFiles(const std::filesystem::path& root) {
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (e.path().filename().u16string().starts_with(kOwnFilePrefix)) return false;
  }
  return true;
}

// The program started from the installation folder (it writes "running.txt" there once it
// runs), ended when the test ends.
class RunningProgram {
 public:
  explicit RunningProgram(const std::filesystem::path& exe) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::wstring command = L"\"" + exe.wstring() + L"\"";
    const std::wstring folder = exe.parent_path().wstring();
    if (!::CreateProcessW(exe.wstring().c_str(), command.data(), nullptr, nullptr, FALSE,
                          CREATE_NO_WINDOW, nullptr, folder.c_str(), &si, &pi)) {
      return;
    }
    process_.reset(pi.hProcess);
    sys::unique_handle thread(pi.hThread);
    const std::filesystem::path marker = exe.parent_path() / "running.txt";
    for (int i = 0; i < 200 && !std::filesystem::exists(marker); ++i) ::Sleep(50);
    started_ = std::filesystem::exists(marker);
  }
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;
  ~RunningProgram() { End(); }
  bool Started() const { return started_; }
  void End() {
    if (!process_) return;
    ::TerminateProcess(process_.get(), 0);
    ::WaitForSingleObject(process_.get(), 10000);
    process_.reset();
  }

 private:
  sys::unique_handle process_;
  bool started_ = false;
};

}  // namespace zorn::zip::test
