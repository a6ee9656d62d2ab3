// The password leaves the process's environment once it is read: a program the installer
// starts afterwards (the updater) does not inherit ZORN_INSTALL_PASSWORD, whether the
// password came from the variable or from a password file. With the system's real process
// start: CreateProcess and the C runtime's system() under Wine, system() natively.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/utf.h"
#include "deploy/CommandLine.h"
#include "deploy/DeployPort.h"
#include "support/TempFolder.h"
#ifdef _WIN32
#include "sys/win.h"
#endif

namespace zorn::deploy {
namespace {

constexpr char kSecret[] = "비밀 Demo1234";

// As a deployment tool leaves it: set in the environment the process started with.
void SetPasswordVariable() {
#ifdef _WIN32
  const std::wstring secret = sys::W(Utf8ToUtf16(kSecret));
  ASSERT_TRUE(::SetEnvironmentVariableW(L"ZORN_INSTALL_PASSWORD", secret.c_str()));
  ASSERT_EQ(::_wputenv((L"ZORN_INSTALL_PASSWORD=" + secret).c_str()), 0);
#else
  ASSERT_EQ(::setenv("ZORN_INSTALL_PASSWORD", kSecret, 1), 0);
#endif
}

#ifdef _WIN32
constexpr wchar_t kProbe[] = L"if defined ZORN_INSTALL_PASSWORD (exit 7) else (exit 0)";

// The exit code of cmd running the probe, started as ShellExecute starts the updater: with
// the system's environment block of this process.
DWORD ProbeBySystemStart() {
  std::wstring command = std::wstring(L"cmd.exe /c ") + kProbe;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                        nullptr, nullptr, &startup, &info))
    return 1000 + ::GetLastError();
  sys::unique_handle process(info.hProcess);
  sys::unique_handle thread(info.hThread);
  ::WaitForSingleObject(process.get(), INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(process.get(), &code);
  return code;
}
#endif

// Every way this build starts a program, and this process itself.
#ifdef _WIN32
constexpr char kEveryWay[] = "CreateProcess(7) _wsystem this process ";
#else
constexpr char kEveryWay[] = "system this process ";
#endif

// The ways by which a program started now sees the variable.
std::string ChildrenThatSeeIt() {
  std::string seen;
#ifdef _WIN32
  if (const DWORD code = ProbeBySystemStart(); code != 0) seen += "CreateProcess(" + std::to_string(code) + ") ";
  if (::_wsystem(kProbe) != 0) seen += "_wsystem ";
#else
  if (std::system("test -n \"${ZORN_INSTALL_PASSWORD+set}\"") == 0) seen += "system ";
#endif
  if (port::Environment(kPasswordVariable)) seen += "this process ";
  return seen;
}

TEST(PasswordEnvironment, AStartedProgramDoesNotInheritThePassword) {
  test::TempFolder temp;
  const auto password_file = temp.Path() / "pw.txt";
  test::WriteBytes(password_file, "from the file\r\n");
  DeployOptions from_env;
  DeployOptions from_file;
  from_file.passwordFile = password_file.u16string();
  const struct {
    const char* why;
    const DeployOptions& options;
    const char* password;
  } cases[] = {
      {"from the variable", from_env, kSecret},
      {"from a password file", from_file, "from the file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    SetPasswordVariable();
    ASSERT_EQ(ChildrenThatSeeIt(), kEveryWay) << "a probe does not see a set variable";
    const PasswordSource source = ResolvePassword(c.options);
    EXPECT_EQ(source.password, Utf8ToUtf16(c.password));
    EXPECT_EQ(source.error, u"");
    EXPECT_EQ(ChildrenThatSeeIt(), "");
  }
  // Nothing left to take: the next run of the resolution finds no password.
  EXPECT_NE(ResolvePassword(from_env).error, u"");
}

}  // namespace
}  // namespace zorn::deploy
