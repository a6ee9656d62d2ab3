// The Win32 side of the extractor's system port: the shell (recycle bin, deletion), time
// text, code pages, the application's title and the wait cursor. Boxes: ZXPortWinBoxes.cpp;
// shell notifications: ZXPortWinNotify.cpp.
#include "sys/win.h"  // first: it brings in <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <vector>

#include "fs/FsFileTimeWin.h"
#include "zip/ZXPort.h"

namespace zorn::zip::port {
using fs::ToFileTime;

namespace {

using sys::U;
using sys::W;

std::wstring Wz(std::u16string_view s) { return W(s); }

}  // namespace

int ShellDeleteFile(std::u16string_view path, bool direct, intptr_t owner) {
  std::wstring name = Wz(path);
  // The shell ignores FOF_ALLOWUNDO for a name that is not fully qualified and would delete the
  // file for good, so a bare name gets the current folder.
  if (name.find_first_of(L"\\:") == std::wstring::npos) name = W(CurrentFolder()) + name;
  // rfind from position 0 can match only at the start, so this asks whether the prefix is already
  // there.
  if (name.size() > 259 && name.rfind(L"\\\\?\\", 0) != 0) name = L"\\\\?\\" + name;
  if (!FileExists(U(name))) return -1;  // the long form, as for the deletion itself
  name.push_back(L'\0');  // the list ends with two NULs
  SHFILEOPSTRUCTW op{};
  op.hwnd = reinterpret_cast<HWND>(owner);
  op.wFunc = FO_DELETE;
  // c_str supplies the second NUL. op keeps only the pointer, so name must not change before the
  // call.
  op.pFrom = name.c_str();
  // With confirmation, progress and error boxes all turned off, a failure shows only in the
  // returned value.
  op.fFlags = FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI | (direct ? 0 : FOF_ALLOWUNDO);
  return ::SHFileOperationW(&op);
}

std::u16string FileTimeText(uint64_t fileTime) {
  FILETIME utc = ToFileTime(fileTime), local;
  SYSTEMTIME st;
  // A time that cannot be converted gives an empty text.
  if (!::FileTimeToLocalFileTime(&utc, &local) || !::FileTimeToSystemTime(&local, &st)) return {};
  // Both start empty, so a failed format call leaves its part blank instead of undefined.
  wchar_t date[64] = L"", time[64] = L"";
  ::GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, date, 64);
  ::GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &st, nullptr, time, 64);
  return U(std::wstring(date) + L" " + time);
}

unsigned AnsiCodePage() { return ::GetACP(); }
unsigned OemCodePage() { return ::GetOEMCP(); }
// The "::" is needed: without it the function would call itself.
bool IsValidCodePage(unsigned codePage) { return ::IsValidCodePage(codePage) != 0; }

bool MultiByteToWide(unsigned codePage, std::string_view bytes, bool strict, std::u16string& out) {
  out.clear();
  // The system call fails on a length of 0, which would make empty input look like invalid bytes.
  if (bytes.empty()) return true;
  const DWORD flags = strict ? MB_ERR_INVALID_CHARS : 0;
  // This call only measures. The length is passed explicitly, so n counts no closing NUL, and
  // bytes need not end in one.
  const int n = ::MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()),
                                      nullptr, 0);
  if (n <= 0) return false;
  std::wstring wide(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()), wide.data(),
                        n);
  out = U(wide);
  return true;
}

std::string WideToAnsi(std::u16string_view text) {
  if (text.empty()) return {};
  const std::wstring in = Wz(text);
  const int n = ::WideCharToMultiByte(CP_ACP, 0, in.c_str(), static_cast<int>(in.size()), nullptr,
                                      0, nullptr, nullptr);
  // If measuring fails, n is 0 and the result is an empty string.
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) {
    ::WideCharToMultiByte(CP_ACP, 0, in.c_str(), static_cast<int>(in.size()), out.data(), n,
                          nullptr, nullptr);
  }
  return out;
}

std::u16string ApplicationTitle() {
  wchar_t path[MAX_PATH];
  // n is the number of characters stored, 0 on failure, which ends in an empty title. Building the
  // string from n does not depend on a closing NUL.
  const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring name(path, n);
  const size_t slash = name.find_last_of(L"\\/");
  // The folder goes first, so that a dot in a folder name is not taken for the extension:
  // "C:\v1.2\tool" gives "tool".
  if (slash != std::wstring::npos) name.erase(0, slash + 1);
  const size_t dot = name.rfind(L'.');
  if (dot != std::wstring::npos) name.erase(dot);
  return U(name);
}

// Only a window of the calling thread is found; the result is 0 when that thread has no active
// one.
intptr_t MainWindow() { return reinterpret_cast<intptr_t>(::GetActiveWindow()); }

intptr_t ShowWaitCursor() {
  // SetCursor returns the cursor it replaces, or 0 if there was none; RestoreCursor with 0 then
  // shows no cursor again.
  return reinterpret_cast<intptr_t>(::SetCursor(::LoadCursorW(nullptr, IDC_WAIT)));
}

void RestoreCursor(intptr_t saved) { ::SetCursor(reinterpret_cast<HCURSOR>(saved)); }

}  // namespace zorn::zip::port
