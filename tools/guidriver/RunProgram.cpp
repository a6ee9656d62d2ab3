// The run command: CreateProcess, the process's windows watched until it ends.
#include "RunProgram.h"

#include <set>

#include "Json.h"
#include "Windows.h"
#include "base/utf.h"

namespace {

// One argument as the C runtime reads it back: quoted when it holds blanks or quotes, with
// the backslashes before a quote doubled.
std::wstring Quoted(const std::u16string& arg) {
  const std::wstring a = zorn::sys::W(arg);
  if (!a.empty() && a.find_first_of(L" \t\"") == std::wstring::npos) return a;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : a) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

struct Watch {
  DWORD pid;
  std::set<std::u16string>* seen;
};

BOOL CALLBACK NoteWindow(HWND hwnd, LPARAM lp) {
  auto* w = reinterpret_cast<Watch*>(lp);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(hwnd, &pid);
  if (pid == w->pid && ::IsWindowVisible(hwnd))
    w->seen->insert(ClassName(hwnd) + u":" + WindowText(hwnd));
  return TRUE;
}

}  // namespace

int RunProgramCommand(const std::vector<std::u16string>& args) {
  if (args.size() < 3) return PrintError("usage: run MS EXE [ARGS...]");
  const DWORD timeout = static_cast<DWORD>(std::stoul(zorn::Utf16ToUtf8(args[1])));
  std::wstring line = Quoted(args[2]);
  for (size_t i = 3; i < args.size(); ++i) line += L" " + Quoted(args[i]);

  // The first line comes before the program is started: a run that printed nothing never
  // started it, and the caller may try again.
  PrintLine(JsonObject().Add("starting", args[2]).Text());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info))
    return PrintError("cannot start: " + zorn::Utf16ToUtf8(zorn::sys::U(zorn::sys::SystemMessage(::GetLastError()))));
  zorn::sys::unique_handle process(info.hProcess), thread(info.hThread);
  PrintLine(JsonObject().Add("pid", static_cast<long long>(info.dwProcessId)).Text());

  std::set<std::u16string> seen;
  Watch watch{info.dwProcessId, &seen};
  const ULONGLONG deadline = ::GetTickCount64() + timeout;
  while (::WaitForSingleObject(process.get(), 30) == WAIT_TIMEOUT) {
    ::EnumWindows(NoteWindow, reinterpret_cast<LPARAM>(&watch));
    if (::GetTickCount64() >= deadline) {
      ::TerminateProcess(process.get(), 1);
      return PrintError("the program did not end in time");
    }
  }
  DWORD code = 0;
  ::GetExitCodeProcess(process.get(), &code);
  std::u16string windows;
  for (const auto& w : seen) windows += (windows.empty() ? u"" : u"|") + w;
  PrintLine(JsonObject().Add("exitCode", static_cast<long long>(code)).Add("windows", windows).Text());
  return 0;
}
