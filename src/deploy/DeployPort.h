// What the deployment room needs of the system, as whole tasks: appending to the log file,
// the local time, the facts a log section starts with, reading a password file, the
// environment, and the lock that keeps one installer per user session. A Win32 and a POSIX
// side (DeployPortWin.cpp, DeployPortPosix.cpp).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zorn::deploy::port {

// Appends the bytes to the file, creating it when missing; false when it cannot be written.
bool AppendToFile(const std::u16string& path, std::string_view bytes);

// The local date and time to the millisecond: "2026-12-16 20:55:01.123".
std::u16string LocalTimestamp();

// What a log section names about the machine and the process.
struct SystemFacts {
  std::u16string system;  // "Windows 10.0 build 19045" or the POSIX system's name
  std::u16string user;    // the account the process runs as
  bool elevated = false;  // an elevated token (administrator) or root
};
SystemFacts ReadSystemFacts();

// The first line of a text file (UTF-8, a byte-order mark skipped, the line break not
// included); nullopt when the file cannot be read.
std::optional<std::u16string> ReadFirstLine(const std::u16string& path);

// An environment variable; nullopt when it is not set.
std::optional<std::u16string> Environment(const std::u16string& name);
// An environment variable, removed from the process's environment (the system's and the C
// runtime's copy): programs started afterwards do not inherit it. nullopt when it was not set.
std::optional<std::u16string> TakeEnvironment(const std::u16string& name);

// The log's place when none is given: the temporary folder's "zorn_Install.log".
std::u16string DefaultLogPath();

// Held while this installer runs: a second one in the same user session cannot take it.
class SessionLock {
 public:
  virtual ~SessionLock() = default;
};
// The lock of the given name, or nullptr when another process of the session holds it.
std::unique_ptr<SessionLock> TakeSessionLock(const std::u16string& name);

}  // namespace zorn::deploy::port
