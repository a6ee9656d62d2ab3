// The shell's execute operation, or the executor that replaced it.
#include "app/ShellExecutePort.h"

#include <shellapi.h>

#include <utility>

namespace {

// Hands each shell request to a replaceable executor kept in one function-local static, or to
// ShellExecuteW while that executor is empty.
ShellExecutor& Executor() {
  static ShellExecutor executor;
  return executor;
}

// ShellExecuteW reads null as the default verb, no parameters or the current directory.
const wchar_t* OrNull(const std::u16string& text) {
  return text.empty() ? nullptr : zorn::sys::WP(text);
}

}  // namespace

// The previous executor comes back, so a caller can restore it later.
ShellExecutor SetShellExecutor(ShellExecutor executor) {
  return std::exchange(Executor(), std::move(executor));
}

void ExecuteThroughShell(const ShellExecuteRequest& request) {
  if (Executor()) {
    Executor()(request);
  } else {
    SystemShellExecute(request);
  }
}

void SystemShellExecute(const ShellExecuteRequest& request) {
  ::ShellExecuteW(request.owner, OrNull(request.verb), zorn::sys::WP(request.file),
                  OrNull(request.parameters), OrNull(request.directory), request.show);
}
