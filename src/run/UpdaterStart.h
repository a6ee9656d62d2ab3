// Starting the suite's updater with the rights of the PC's user, never with an
// administrator's: the updater and the folder it runs from are the user's to change, so an
// elevated run that started it as it runs would hand its rights to whatever lies there.
//   - a run that is not elevated starts it through the shell, as it runs;
//   - an elevated run starts it with the limited token linked to its own (the user who
//     started the installer), or, where the system gives that token only for identification,
//     with the token of the user's shell when the shell runs as that same user;
//   - a run as SYSTEM starts it with the token of the user logged on at the console, in that
//     user's environment; with nobody logged on it is not started (the desktop link starts
//     it at the user's next start).
#pragma once

#include <string>

#include "run/ShellExecutePort.h"

namespace zorn::run {

struct UpdaterStart {
  bool started = false;
  // For the log: how it was started ("with the user's limited token", ...) or why not.
  std::u16string how;
};

// Starts the program of the request (its file, parameters, folder, show state) with the
// user's rights as above. The request's environment is this process's, with its Path (a
// SYSTEM run: the console user's environment, with this process's Path). A test's executor
// (SetShellExecutor) takes every request as it is.
UpdaterStart StartWithUserRights(const ShellExecuteRequest& request);

}  // namespace zorn::run
