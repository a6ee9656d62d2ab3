// The updater started with the user's token: the linked limited token, the user's shell's,
// or the console user's.
#include "run/UpdaterStart.h"

#include <userenv.h>
#include <wtsapi32.h>

#include <optional>
#include <vector>

#include "sys/token.h"
#include "sys/win.h"

namespace zorn::run {
namespace {

using sys::unique_handle;

// Chooses a token for the updater and starts it. StartWithUserRights looks at this process's own
// token and takes one of three ways: the shell, FromElevatedRun or FromSystemRun. The last two
// obtain a user's token and pass it to StartWith, which creates the process and returns the
// system's error on failure. Each way ends in an UpdaterStart whose text tells the log what was
// used or tried.
TOKEN_ELEVATION_TYPE ElevationType(HANDLE token) {
  TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
  DWORD size = 0;
  if (!::GetTokenInformation(token, TokenElevationType, &type, sizeof type, &size))
    return TokenElevationTypeDefault;
  return type;
}

// A primary token made of any token of the user's, for starting a process with it.
unique_handle PrimaryOf(HANDLE token) {
  HANDLE primary = nullptr;
  if (!::DuplicateTokenEx(token, TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation, TokenPrimary,
                          &primary))
    return {};
  return unique_handle(primary);
}

// Returns an empty handle when there is no linked token or when it cannot be made primary. The
// second happens when the system hands it out at identification level only, which DuplicateTokenEx
// does not turn into a primary token; FromElevatedRun then goes on to the shell's token.
unique_handle LinkedToken(HANDLE token) {
  TOKEN_LINKED_TOKEN linked{};
  DWORD size = 0;
  if (!::GetTokenInformation(token, TokenLinkedToken, &linked, sizeof linked, &size)) return {};
  // The query opens a new handle that the caller has to close, hence the owner around it.
  const unique_handle owned(linked.LinkedToken);
  return PrimaryOf(owned.get());
}

// The token of the user's shell (the desktop's process) when it runs as the same user as
// `token` and is not elevated itself.
unique_handle ShellToken(HANDLE token) {
  DWORD pid = 0;
  // Without a shell window pid stays 0, and there is no token to take.
  if (HWND shell = ::GetShellWindow()) ::GetWindowThreadProcessId(shell, &pid);
  if (pid == 0) return {};
  const unique_handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  HANDLE raw = nullptr;
  if (!process || !::OpenProcessToken(process.get(), TOKEN_DUPLICATE | TOKEN_QUERY, &raw)) return {};
  const unique_handle shellToken(raw);
  // The users differ when someone else's administrator account was entered at the elevation
  // prompt: the desktop then belongs to another user than this run.
  if (sys::TokenUserSid(shellToken.get()) != sys::TokenUserSid(token) ||
      ElevationType(shellToken.get()) == TokenElevationTypeFull)
    return {};
  return PrimaryOf(shellToken.get());
}

// The environment block of the user's own, with this process's Path (the program folder).
std::vector<wchar_t> EnvironmentOf(HANDLE userToken) {
  void* block = nullptr;
  std::vector<wchar_t> out;
  // An empty result tells FromSystemRun to pass no block, and the updater then inherits this
  // process's environment.
  if (!::CreateEnvironmentBlock(&block, userToken, FALSE)) return out;
  const sys::scope_exit destroy([block] { ::DestroyEnvironmentBlock(block); });
  // The first call returns the length with the terminating null, the second the length without it.
  // For "C:\A" n is 5 and the second call returns 4, so the resize drops the extra character.
  const DWORD n = ::GetEnvironmentVariableW(L"Path", nullptr, 0);
  std::wstring path(n, L'\0');
  path.resize(::GetEnvironmentVariableW(L"Path", path.data(), n));
  // The block is a run of null-terminated "name=value" strings closed by an empty one, at which
  // the loop stops.
  for (const wchar_t* entry = static_cast<const wchar_t*>(block); *entry;
       entry += ::lstrlenW(entry) + 1) {
    // The user's own Path is left out, whatever its letter case, so that the block does not hold
    // two.
    if (::CompareStringOrdinal(entry, 5, L"Path=", 5, TRUE) == CSTR_EQUAL) continue;
    out.insert(out.end(), entry, entry + ::lstrlenW(entry) + 1);
  }
  const std::wstring pathEntry = L"Path=" + path;
  out.insert(out.end(), pathEntry.c_str(), pathEntry.c_str() + pathEntry.size() + 1);
  // The empty string that closes the block; without it the system would read past the end.
  out.push_back(L'\0');
  return out;
}

// The quotes keep a path with spaces together as the first argument, as in "C:\My Apps\x.exe" /a.
// The parameters are appended as they are, so any quoting inside them is the caller's.
std::wstring CommandLine(const ShellExecuteRequest& request) {
  std::wstring line = L"\"" + sys::W(request.file) + L"\"";
  if (!request.parameters.empty()) line += L" " + sys::W(request.parameters);
  return line;
}

STARTUPINFOW StartupOf(const ShellExecuteRequest& request) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // Without this flag the system ignores wShowWindow.
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(request.show);
  return startup;
}

// Which system call StartWith uses. WithToken needs only the impersonation privilege, which an
// elevated administrator normally holds, so it serves for the shell's token.
enum class Api { AsUser, WithToken };

// Starts the request's program with the token; nullopt when started, else the system's error.
std::optional<DWORD> StartWith(HANDLE token, const ShellExecuteRequest& request, Api api,
                               std::vector<wchar_t>* environment = nullptr) {
  // Kept in a string of its own because the system call may write into the command line's buffer.
  std::wstring line = CommandLine(request);
  STARTUPINFOW startup = StartupOf(request);
  // The interactive desktop. A SYSTEM run may itself sit on a desktop the user does not see, and
  // the updater's window has to appear on the user's.
  wchar_t desktop[] = L"winsta0\\default";
  startup.lpDesktop = desktop;
  PROCESS_INFORMATION started{};
  // The block holds wide characters; without the flag it would be read as ANSI text.
  const DWORD flags = environment ? CREATE_UNICODE_ENVIRONMENT : 0;
  void* block = environment ? environment->data() : nullptr;
  const wchar_t* folder = request.directory.empty() ? nullptr : sys::WP(request.directory);
  const BOOL ok =
      api == Api::AsUser
          ? ::CreateProcessAsUserW(token, sys::WP(request.file), line.data(), nullptr, nullptr,
                                   FALSE, flags, block, folder, &startup, &started)
          : ::CreateProcessWithTokenW(token, 0, sys::WP(request.file), line.data(), flags, block,
                                      folder, &startup, &started);
  if (!ok) return ::GetLastError();
  ::CloseHandle(started.hThread);
  ::CloseHandle(started.hProcess);
  return std::nullopt;
}

std::u16string ErrorText(DWORD error) { return sys::U(sys::SystemMessage(error)); }

// Tries the limited token first and the shell's token second, and gathers the reasons in tried for
// the final message. When ShellToken finds no usable token, the message names only the first
// attempt.
UpdaterStart FromElevatedRun(HANDLE token, const ShellExecuteRequest& request) {
  std::u16string tried;
  if (const unique_handle limited = LinkedToken(token)) {
    const auto error = StartWith(limited.get(), request, Api::AsUser);
    if (!error) return {true, u"with the user's limited token"};
    tried = u"the limited token: " + ErrorText(*error);
  } else {
    tried = u"no limited token: " + ErrorText(::GetLastError());
  }
  if (const unique_handle shell = ShellToken(token)) {
    const auto error = StartWith(shell.get(), request, Api::WithToken);
    if (!error) return {true, u"with the token of the user's shell"};
    tried += u"; the shell's token: " + ErrorText(*error);
  }
  return {false, u"not with an administrator's rights, and no token of the user's served (" +
                     tried + u"); the desktop link starts it at the user's next start"};
}

UpdaterStart FromSystemRun(const ShellExecuteRequest& request) {
  const DWORD session = ::WTSGetActiveConsoleSessionId();
  HANDLE raw = nullptr;
  // 0xFFFFFFFF means that no session is attached to the console at the moment. WTSQueryUserToken
  // also fails when the session has no logged-on user, and it works only for a caller running as
  // SYSTEM, so this way is not open to an elevated run.
  if (session == 0xFFFFFFFF || !::WTSQueryUserToken(session, &raw))
    return {false, u"nobody is logged on at the console; the desktop link starts it at the "
                   u"user's next start"};
  const unique_handle user(raw);
  std::vector<wchar_t> environment = EnvironmentOf(user.get());
  const auto error = StartWith(user.get(), request, Api::AsUser,
                               environment.empty() ? nullptr : &environment);
  if (error) return {false, u"as the console's user: " + ErrorText(*error)};
  return {true, u"as the user logged on at the console"};
}

}  // namespace

UpdaterStart StartWithUserRights(const ShellExecuteRequest& request) {
  const unique_handle token = sys::ThisProcessToken();
  // SYSTEM is tested by itself because its token has no limited twin and so is not of the Full
  // type; by the elevation type alone it would be sent through the shell.
  if (ShellExecutorReplaced() || !token ||
      (!sys::IsLocalSystem(token.get()) && ElevationType(token.get()) != TokenElevationTypeFull)) {
    const bool started = ExecuteThroughShell(request);
    return {started, started ? u"" : u"the shell refused it"};
  }
  if (sys::IsLocalSystem(token.get())) return FromSystemRun(request);
  return FromElevatedRun(token.get(), request);
}

}  // namespace zorn::run
