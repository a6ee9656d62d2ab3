// The shell's execute operation, or the executor that replaced it.
#include "run/ShellExecutePort.h"

#include <shellapi.h>

#include <utility>

namespace {

// Built on first use, so even a call during static initialization finds it ready; empty means the
// shell itself is used.
ShellExecutor& Executor() {
  static ShellExecutor executor;
  return executor;
}

// The pointer is into the caller's string, which must outlive its use.
const wchar_t* OrNull(const std::u16string& text) {
  return text.empty() ? nullptr : zorn::sys::WP(text);
}

}  // namespace

ShellExecutor SetShellExecutor(ShellExecutor executor) {
  return std::exchange(Executor(), std::move(executor));
}

bool ShellExecutorReplaced() { return static_cast<bool>(Executor()); }

bool ExecuteThroughShell(const ShellExecuteRequest& request) {
  if (Executor()) {
    Executor()(request);
    // A replacement returns nothing, so its requests count as started unless it throws.
    return true;
  }
  return SystemShellExecute(request);
}

bool SystemShellExecute(const ShellExecuteRequest& request) {
  // The returned HINSTANCE is really a number: 2 (file not found) gives false, 42 true.
  const auto result = reinterpret_cast<intptr_t>(
      ::ShellExecuteW(request.owner, OrNull(request.verb), zorn::sys::WP(request.file),
                      OrNull(request.parameters), OrNull(request.directory), request.show));
  return result > 32;  // the shell's convention: above 32 is success
}
