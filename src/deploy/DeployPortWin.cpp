// The deployment port on Windows.
#include "deploy/DeployPort.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/utf.h"
#include "sys/win.h"

namespace zorn::deploy::port {

// Serves the installer's file, clock, environment and locking needs through Win32 calls. File,
// token and mutex handles sit in owning wrappers, so early returns release them. ReadSystemFacts
// gathers its answers from WindowsVersion and ProcessElevated, and TakeEnvironment reads through
// Environment before it removes the variable. The session lock is the one resource that outlives
// its call: it lasts as long as the returned object.
bool AppendToFile(const std::u16string& path, std::string_view bytes) {
  // Append access only: every write lands at the end, also with two writers.
  sys::unique_file file(::CreateFileW(sys::WP(path), FILE_APPEND_DATA,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  while (!bytes.empty()) {
    DWORD written = 0;
    // WriteFile takes a 32-bit count, so the text goes out in pieces of at most 1 MiB: 2.5 MiB
    // takes writes of 1, 1 and 0.5 MiB if none falls short.
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1 << 20));
    if (!::WriteFile(file.get(), bytes.data(), chunk, &written, nullptr) || written == 0)
      return false;
    bytes.remove_prefix(written);
  }
  return true;
}

std::u16string LocalTimestamp() {
  SYSTEMTIME t{};
  ::GetLocalTime(&t);
  char text[40];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u", t.wYear, t.wMonth, t.wDay,
                t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
  return U16(text);
}

namespace {

// The version the system really is (GetVersionEx answers what the manifest allows).
std::u16string WindowsVersion() {
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  OSVERSIONINFOW info{};
  // RtlGetVersion expects the structure's size to be filled in before the call.
  info.dwOSVersionInfoSize = sizeof info;
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  auto get = ntdll ? reinterpret_cast<RtlGetVersionFn>(
                         reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")))
                   : nullptr;
  if (!get || get(&info) != 0) return u"Windows (version unknown)";
  std::u16string text = u"Windows " + U16(std::to_string(info.dwMajorVersion)) + u"." +
                        U16(std::to_string(info.dwMinorVersion)) + u" build " +
                        U16(std::to_string(info.dwBuildNumber));
  if (info.szCSDVersion[0]) text += u" " + sys::U(info.szCSDVersion);
  return text;
}

bool ProcessElevated() {
  sys::unique_handle token;
  // A token that can't be opened or queried counts as not elevated.
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put())) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  return ::GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size) &&
         elevation.TokenIsElevated != 0;
}

}  // namespace

SystemFacts ReadSystemFacts() {
  SystemFacts facts;
  facts.system = WindowsVersion();
  wchar_t user[257] = {};
  DWORD size = 257;
  if (::GetUserNameW(user, &size)) facts.user = sys::U(user);
  wchar_t domain[256] = {};
  if (::GetEnvironmentVariableW(L"USERDOMAIN", domain, 256) && domain[0])
    facts.user = sys::U(domain) + u"\\" + facts.user;
  facts.elevated = ProcessElevated();
  return facts;
}

std::optional<std::u16string> ReadFirstLine(const std::u16string& path) {
  sys::unique_file file(::CreateFileW(sys::WP(path), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::nullopt;
  // One read of at most 4096 bytes: a longer first line is cut there.
  std::string bytes(4096, '\0');
  DWORD got = 0;
  if (!::ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr))
    return std::nullopt;
  // Drops the unused zero bytes of the buffer, which would otherwise become part of a short file's
  // line.
  bytes.resize(got);
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
  // Without a line feed, find gives npos and substr keeps the whole text.
  bytes = bytes.substr(0, bytes.find('\n'));
  if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
  return Utf8ToUtf16(bytes);
}

std::optional<std::u16string> Environment(const std::u16string& name) {
  // Without a buffer the call returns the size needed, terminator included. A variable set to
  // nothing therefore gives 1 and is told apart from a missing one, which gives 0.
  const DWORD size = ::GetEnvironmentVariableW(sys::WP(name), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  const DWORD n = ::GetEnvironmentVariableW(sys::WP(name), value.data(), size);
  // This time the count leaves out the terminator: for "abc" size is 4 and n is 3, so the resize
  // removes the trailing null.
  value.resize(n);
  return sys::U(value);
}

std::optional<std::u16string> TakeEnvironment(const std::u16string& name) {
  auto value = Environment(name);
  // "NAME=" removes the C runtime's copy (which _wsystem and _wspawn hand on) and, through
  // it, the system's; the second call makes sure of the system's, which CreateProcess and
  // ShellExecute hand on.
  const std::wstring removal = sys::W(name) + L"=";
  ::_wputenv(removal.c_str());
  ::SetEnvironmentVariableW(sys::WP(name), nullptr);
  return value;
}

std::u16string DefaultLogPath() {
  wchar_t folder[MAX_PATH + 1] = {};
  const DWORD n = ::GetTempPathW(MAX_PATH + 1, folder);
  std::u16string path = n ? sys::U(std::wstring_view(folder, n)) : u"";
  // If the temporary folder is unknown, path stays empty and the bare file name is returned, which
  // is relative to the current folder.
  if (!path.empty() && path.back() != u'\\') path += u'\\';
  return path + u"zorn_Install.log";
}

namespace {

// A named mutex of the session's own namespace ("Local\"): another session's installer is
// no obstacle, another of this session finds the name taken.
class MutexLock : public SessionLock {
 public:
  explicit MutexLock(sys::unique_handle mutex) : mutex_(std::move(mutex)) {}

 private:
  // Nobody waits on the mutex or owns it; the open handle alone keeps the name taken. The system
  // drops the name with its last handle, also when the process dies.
  sys::unique_handle mutex_;
};

}  // namespace

std::unique_ptr<SessionLock> TakeSessionLock(const std::u16string& name) {
  const std::u16string full = u"Local\\" + name;
  sys::unique_handle mutex(::CreateMutexW(nullptr, FALSE, sys::WP(full)));
  // CreateMutexW returns a valid handle for an existing name too, so the error code decides, and
  // it must be read before another call changes it. On refusal the wrapper closes that extra
  // handle.
  if (!mutex || ::GetLastError() == ERROR_ALREADY_EXISTS) return nullptr;
  return std::make_unique<MutexLock>(std::move(mutex));
}

}  // namespace zorn::deploy::port
