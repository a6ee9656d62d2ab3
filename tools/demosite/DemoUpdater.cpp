// The demo stand-in for the suite's updaters (and main programs): records how it was
// started (its command line, arguments, working folder and Path) and what it found in place
// when it started (FTP_HOST of the configuration file beside it, the registered demo
// controls, the suite's links on the desktop, the token it runs with) in "<name>_started.txt" beside itself, UTF-8,
// one "key=value" line each, then shows a small window that closes itself after a few
// seconds.
#include <string>

#include "sys/win.h"

#include <shlobj.h>

namespace {

constexpr UINT_PTR kCloseTimer = 1;
constexpr UINT kShowMs = 4000;

std::wstring ModulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n < path.size()) return path.substr(0, n);
    path.resize(path.size() * 2);
  }
}

std::wstring CurrentFolder() {
  const DWORD n = ::GetCurrentDirectoryW(0, nullptr);
  std::wstring folder(n, L'\0');
  folder.resize(::GetCurrentDirectoryW(n, folder.data()));
  return folder;
}

std::wstring PathVariable() {
  const DWORD n = ::GetEnvironmentVariableW(L"Path", nullptr, 0);
  if (n == 0) return {};
  std::wstring value(n, L'\0');
  value.resize(::GetEnvironmentVariableW(L"Path", value.data(), n));
  return value;
}

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
  std::string out(n, '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
  return out;
}

std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\') + 1); }

// FTP_HOST of section CONFIG of the configuration file beside the program.
std::wstring ConfiguredHost(const std::wstring& exe) {
  wchar_t host[256] = {};
  ::GetPrivateProfileStringW(L"CONFIG", L"FTP_HOST", L"", host, 256,
                             (FolderOf(exe) + L"zorn_Update.ini").c_str());
  return host;
}

// The record the demo controls keep of their registrations.
std::wstring RegisteredControls() {
  wchar_t text[8192] = {};
  DWORD size = sizeof(text) - sizeof(wchar_t);
  ::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Tamsel\\DemoControl", L"Registered",
                 RRF_RT_REG_SZ, nullptr, text, &size);
  return text;
}

// The names of the suite's links ("zorn_*.lnk") on the user's desktop, separated by "|".
std::wstring DesktopLinks() {
  wchar_t desktop[MAX_PATH] = {};
  if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, desktop))) return {};
  std::wstring names;
  WIN32_FIND_DATAW entry{};
  zorn::sys::unique_find found(
      ::FindFirstFileW((std::wstring(desktop) + L"\\zorn_*.lnk").c_str(), &entry));
  if (!found) return {};
  do {
    names += (names.empty() ? L"" : L"|") + std::wstring(entry.cFileName);
  } while (::FindNextFileW(found.get(), &entry));
  return names;
}

// The token it runs with: "full" (an administrator's, elevated), "limited" (the user's
// filtered twin of an administrator's) or "default" (a token with no twin).
std::wstring Elevation() {
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) return L"unknown";
  const zorn::sys::unique_handle token(raw);
  TOKEN_ELEVATION_TYPE type{};
  DWORD size = 0;
  if (!::GetTokenInformation(token.get(), TokenElevationType, &type, sizeof type, &size))
    return L"unknown";
  return type == TokenElevationTypeFull      ? L"full"
         : type == TokenElevationTypeLimited ? L"limited"
                                             : L"default";
}

void Record(const std::wstring& exe, const std::wstring& report) {
  const size_t dot = exe.find_last_of(L'.');
  const std::wstring file = exe.substr(0, dot) + L"_started.txt";
  zorn::sys::unique_file out(::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr,
                                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!out) return;
  const std::string text = Utf8(report);
  DWORD written = 0;
  ::WriteFile(out.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_TIMER:
      ::DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
    default:
      return ::DefWindowProcW(hwnd, msg, wp, lp);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR arguments, int show) {
  const std::wstring exe = ModulePath();
  const std::wstring report = L"exe=" + exe + L"\r\ncommand line=" + ::GetCommandLineW() +
                              L"\r\narguments=" + arguments + L"\r\nfolder=" + CurrentFolder() +
                              L"\r\nPath=" + PathVariable() +
                              L"\r\nFTP_HOST=" + ConfiguredHost(exe) +
                              L"\r\nregistered=" + RegisteredControls() +
                              L"\r\ndesktop links=" + DesktopLinks() +
                              L"\r\nelevation=" + Elevation() + L"\r\n";
  Record(exe, report);

  WNDCLASSW wc{};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = L"ZornDemoUpdater";
  ::RegisterClassW(&wc);
  const std::wstring name = exe.substr(exe.find_last_of(L'\\') + 1);
  HWND window = ::CreateWindowExW(0, wc.lpszClassName, (name + L" (데모)").c_str(),
                                  WS_OVERLAPPEDWINDOW, 40, 40, 560, 200, nullptr, nullptr,
                                  instance, nullptr);
  ::CreateWindowExW(0, L"STATIC", report.c_str(), WS_CHILD | WS_VISIBLE, 10, 10, 530, 140, window,
                    nullptr, instance, nullptr);
  ::ShowWindow(window, show);
  ::SetTimer(window, kCloseTimer, kShowMs, nullptr);
  MSG msg;
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  return 0;
}
