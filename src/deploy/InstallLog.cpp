// Writing the installation log.
#include "deploy/InstallLog.h"

#include <algorithm>
#include <cstdio>

#include "base/utf.h"
#include "deploy/DeployPort.h"

namespace zorn::deploy {

// Keeps one log object for the whole process and appends each line to its file as it comes, so
// nothing is buffered if the run breaks off. Open writes the section's head, LogStep and Line add
// timed steps, and all of them pass through Write, which masks the secrets. A secret is masked
// only in lines written after AddSecret, so it has to be registered before the first step that
// might mention it.
InstallLog& InstallLog::Get() {
  static InstallLog log;
  return log;
}

void InstallLog::Open(const std::u16string& path, const std::u16string& version,
                      const std::u16string& commandLine, const std::u16string& mode) {
  // Must come first: Line drops its text while path_ is empty.
  path_ = path;
  const port::SystemFacts facts = port::ReadSystemFacts();
  Write(u"");
  Write(u"==== zorn_Install " + version + u" " + port::LocalTimestamp() + u" ====");
  Line(u"system: " + facts.system);
  Line(u"user: " + facts.user);
  Line(std::u16string(u"elevated: ") + (facts.elevated ? u"yes" : u"no"));
  Line(u"command line: " + (commandLine.empty() ? u"(none)" : commandLine));
  Line(u"mode: " + mode);
}

void InstallLog::Line(const std::u16string& text) {
  if (!IsOpen()) return;
  std::u16string oneLine;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // A run of breaks becomes one separator, and a run at the end becomes nothing:
    // "a\r\n\r\nb\r\n" gives "a | b".
    if (c == u'\r' || c == u'\n') {
      while (i + 1 < text.size() && (text[i + 1] == u'\r' || text[i + 1] == u'\n')) ++i;
      if (i + 1 < text.size()) oneLine += u" | ";
    } else {
      oneLine += c;
    }
  }
  Write(port::LocalTimestamp() + u"  " + oneLine);
}

void InstallLog::AddSecret(const std::u16string& secret) {
  if (secret.empty()) return;
  if (std::find(secrets_.begin(), secrets_.end(), secret) != secrets_.end()) return;
  secrets_.push_back(secret);
  // Longer secrets first, so that one containing another is masked whole.
  std::sort(secrets_.begin(), secrets_.end(),
            [](const auto& a, const auto& b) { return a.size() > b.size(); });
}

std::u16string InstallLog::Masked(std::u16string text) const {
  for (const std::u16string& secret : secrets_) {
    // The search goes on behind the three asterisks; starting at the same place would never end
    // for a secret such as "*".
    for (size_t at = text.find(secret); at != std::u16string::npos; at = text.find(secret, at + 3))
      text.replace(at, secret.size(), u"***");
  }
  return text;
}

void InstallLog::Write(const std::u16string& line) {
  // A log that cannot be written costs the installation nothing.
  (void)port::AppendToFile(path_, Utf16ToUtf8(Masked(line)) + "\r\n");
}

void InstallLog::Close() {
  path_.clear();
  secrets_.clear();
}

void LogStep(const std::u16string& text) { InstallLog::Get().Line(text); }

std::u16string TransferFigures(long long bytes, double seconds, long long resumedFrom) {
  char text[160];
  // Only the bytes of this transfer count: 3072000 bytes resumed from 1024000 in 2 s give 1000.0
  // KiB/s. A time of zero gives rate 0 instead of a division by zero.
  const double rate = seconds > 0 ? static_cast<double>(bytes - resumedFrom) / seconds : 0;
  std::snprintf(text, sizeof text, "%lld bytes in %.2f s (%.1f KiB/s)", bytes, seconds,
                rate / 1024.0);
  std::u16string out = U16(text);
  if (resumedFrom > 0) out += u", resumed from " + U16(std::to_string(resumedFrom));
  return out;
}

}  // namespace zorn::deploy
