// Folder links for the tests of link rules. Wine shows a symbolic link of the Unix side as a
// folder link (a reparse point) but can neither make nor remove one from the Windows side
// (RemoveDirectoryW answers success and leaves it, so std::filesystem::remove_all never
// ends), so there the Unix ln and rm do it.
#pragma once

#include <filesystem>
#include <string>

#ifdef _WIN32
#include "base/utf.h"
#include "sys/win.h"
#endif

namespace zorn::test {

#ifdef _WIN32
// Runs a Unix program of Wine's host on two paths and waits until `done` says it did its work
// (Wine does not wait for a Unix program to end).
template <typename Done>
bool RunUnixOnPaths(const wchar_t* program, const wchar_t* options,
                    const std::filesystem::path& a, const std::filesystem::path* b, Done done) {
  using UnixName = char*(CDECL*)(LPCWSTR);
  const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
  if (!unixName) return false;
  auto quoted = [&](const std::filesystem::path& p) {
    char* name = unixName(p.wstring().c_str());
    if (!name) return std::wstring();
    std::wstring text = L"\"" + sys::W(Utf8ToUtf16(name)) + L"\"";
    ::HeapFree(::GetProcessHeap(), 0, name);
    return text;
  };
  std::wstring command = std::wstring(program) + L" " + options + L" " + quoted(a);
  if (b) command += L" " + quoted(*b);
  const std::wstring exe = L"Z:\\bin\\" + std::wstring(program);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &si, &pi)) {
    return false;
  }
  const sys::unique_handle process(pi.hProcess), thread(pi.hThread);
  for (int i = 0; i < 100 && !done(); ++i) ::Sleep(50);
  return done();
}
#endif

inline bool MakeFolderLink(const std::filesystem::path& target,
                           const std::filesystem::path& link) {
  std::error_code ec;
  std::filesystem::create_directory_symlink(target, link, ec);
#ifdef _WIN32
  if (ec) {
    return RunUnixOnPaths(L"ln", L"-s", target, &link,
                          [&] { return std::filesystem::exists(link); });
  }
#endif
  return !ec;
}

inline void RemoveFolderLink(const std::filesystem::path& link) {
#ifdef _WIN32
  RunUnixOnPaths(L"rm", L"-f", link, nullptr, [&] { return !std::filesystem::exists(link); });
#else
  std::error_code ignored;
  std::filesystem::remove(link, ignored);
#endif
}

// A folder link made for one scope, removed at its end (before the folder that holds it).
class FolderLink {
 public:
  FolderLink(const std::filesystem::path& target, std::filesystem::path link)
      : link_(std::move(link)), made_(MakeFolderLink(target, link_)) {}
  FolderLink(const FolderLink&) = delete;
  FolderLink& operator=(const FolderLink&) = delete;
  ~FolderLink() {
    if (made_) RemoveFolderLink(link_);
  }
  bool Made() const { return made_; }

 private:
  std::filesystem::path link_;
  bool made_;
};

}  // namespace zorn::test
