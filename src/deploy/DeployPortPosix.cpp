// The deployment port on POSIX systems (the native build's tests).
#include "deploy/DeployPort.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/time.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "base/utf.h"

namespace zorn::deploy::port {

// Serves the installer's file, clock, environment and locking needs through POSIX calls. The
// functions don't depend on each other's state; the one lasting resource is the lock file's
// descriptor, which passes to the object TakeSessionLock returns and is closed with it. Failed
// file, variable and lock calls answer with false, nullopt or null, while a system fact that can't
// be read keeps its default.
bool AppendToFile(const std::u16string& path, std::string_view bytes) {
  const int fd = ::open(Utf16ToUtf8(path).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  while (!bytes.empty() && ok) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    ok = n > 0;
    if (ok) bytes.remove_prefix(static_cast<size_t>(n));
  }
  // The close stands first in the test so that the descriptor is released after a failed write
  // too; a failing close also makes the append fail.
  return ::close(fd) == 0 && ok;
}

std::u16string LocalTimestamp() {
  timeval now{};
  ::gettimeofday(&now, nullptr);
  std::tm local{};
  ::localtime_r(&now.tv_sec, &local);
  char text[40];
  // tm_year counts from 1900 and tm_mon from 0, hence the additions. Microseconds are cut, not
  // rounded: 987654 gives .987.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(now.tv_usec / 1000));
  return U16(text);
}

SystemFacts ReadSystemFacts() {
  SystemFacts facts;
  utsname name{};
  if (::uname(&name) == 0) facts.system = U16(std::string(name.sysname) + " " + name.release);
  if (const passwd* pw = ::getpwuid(::geteuid())) facts.user = U16(pw->pw_name);
  facts.elevated = ::geteuid() == 0;
  return facts;
}

std::optional<std::u16string> ReadFirstLine(const std::u16string& path) {
  std::ifstream in(Utf16ToUtf8(path), std::ios::binary);
  if (!in) return std::nullopt;
  std::string line;
  std::getline(in, line);
  if (line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return Utf8ToUtf16(line);
}

std::optional<std::u16string> Environment(const std::u16string& name) {
  const char* value = std::getenv(Utf16ToUtf8(name).c_str());
  if (!value) return std::nullopt;
  return Utf8ToUtf16(value);
}

std::optional<std::u16string> TakeEnvironment(const std::u16string& name) {
  // Environment returns a string of its own, so the value outlives the removal that follows.
  auto value = Environment(name);
  ::unsetenv(Utf16ToUtf8(name).c_str());
  return value;
}

std::u16string DefaultLogPath() {
  const char* tmp = std::getenv("TMPDIR");
  return U16(std::string(tmp && *tmp ? tmp : "/tmp") + "/zorn_Install.log");
}

namespace {

// An exclusive advisory lock on a file of the user's temporary folder; the lock goes with
// the descriptor, also when the process dies.
class FileLock : public SessionLock {
 public:
  explicit FileLock(int fd) : fd_(fd) {}
  ~FileLock() override { ::close(fd_); }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<SessionLock> TakeSessionLock(const std::u16string& name) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + Utf16ToUtf8(name) +
                           "-" + std::to_string(::getuid()) + ".lock";
  // O_CLOEXEC matters to the lock: a flock lasts while any descriptor of the same open file
  // exists, so one inherited by a started program would keep it held after this process ends.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<FileLock>(fd);
}

}  // namespace zorn::deploy::port
