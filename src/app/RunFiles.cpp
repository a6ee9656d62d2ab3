// Downloading or taking from a source folder the files of one run, and the layout record.
#include "app/RunFiles.h"

#include <chrono>

#include "base/utf.h"
#include "deploy/InstallLog.h"
#include "settings/CM_CVar.h"
#include "settings/CM_GVar.h"
#include "settings/RunValues.h"
#include "sys/win.h"
#include "release/ReleaseCheck.h"
#include "util/FtpRoutines.h"
#include "util/LocalFile.h"
#include "util/PartFile.h"
#include "util/ReleaseFiles.h"
#include "util/ResumableFetch.h"

namespace zorn::app {

using deploy::LogStep;

std::optional<long long> LocalFileSize(const std::u16string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(sys::WP(path), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return std::nullopt;
  return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

RunFiles::RunFiles(net::FtpClient& client, bool passive, std::u16string sourceDir)
    : client_(client), passive_(passive), sourceDir_(std::move(sourceDir)) {
  if (!sourceDir_.empty() && sourceDir_.back() != u'\\') sourceDir_ += u'\\';
}

std::optional<long long> RunFiles::ServerSize(const std::u16string& remoteFile) {
  // FtpTotalSize answers -1 plus the sizes; -1 alone when the size is unknown.
  const double total = FtpTotalSize(gs_FtpServer, gs_FtpPort, gs_FtpUser, gs_FtpPass,
                                    cs_FtpInstallDir, {remoteFile}, passive_, false, &client_);
  if (total < 0) return std::nullopt;
  return static_cast<long long>(total) + 1;
}

namespace {

// A small file written as a download is: into its part beside it, then moved over it in one
// step, so that an old copy stays whole until the new one is. Throws zorn::Error.
void WriteInOneStep(const std::u16string& path, const std::string& bytes) {
  util::PartFile part(path);
  try {
    part.Open(0, {});
    part.Write(bytes.data(), bytes.size());
    part.Commit(part.Close());
  } catch (...) {
    part.Discard();
    throw;
  }
}

}  // namespace

std::u16string ReleaseRefusal(const std::u16string& path) {
  try {
    util::VerifyReleaseFile(path, cs_ReleaseKey);
    return {};
  } catch (const std::exception& e) {
    const auto* error = dynamic_cast<const Error*>(&e);
    return error ? error->Message() : U16(e.what());
  }
}

std::vector<std::u16string> RunFiles::FetchReleaseList(const std::u16string& folder) {
  std::vector<std::u16string> written;
  for (const std::u16string name : {release::kDigestListName, release::kSignatureName}) {
    std::string bytes;
    try {
      client_.Get(name, [&](const char* data, size_t size) {
        if (bytes.size() + size > (1u << 20)) throw Error(name + u" is too large");
        bytes.append(data, size);
      });
    } catch (const net::FtpReplyError& e) {
      if (e.Code() != 550) throw;
      // The server has none (any more): a copy of an earlier layout must not judge the files.
      localfile::RemoveFile(folder + name);
      continue;
    }
    WriteInOneStep(folder + name, bytes);
    LogStep(u"file " + name + u": " + U16(std::to_string(bytes.size())) + u" bytes");
    written.push_back(name);
  }
  return written;
}

// A copy in the source folder passes the checks a download passes: the folder's signed
// digest list (when it has one, or the deployment names a release key), and its size: the
// one the server gives when the run is connected, otherwise the one the layout recorded. A
// file with nothing to check its size against is not taken.
std::optional<std::u16string> RunFiles::CheckedSourceFile(const std::u16string& name) {
  if (sourceDir_.empty()) return std::nullopt;
  const std::u16string path = sourceDir_ + name;
  const auto size = LocalFileSize(path);
  if (!size) return std::nullopt;
  const auto expected = client_.Connected() ? ServerSize(name) : LayoutRecordSize(sourceDir_, name);
  if (!expected || *expected != *size) {
    LogStep(u"source " + path + u": " + U16(std::to_string(*size)) + u" bytes, expected " +
            (expected ? U16(std::to_string(*expected)) : u"(no record)") + u": not taken");
    return std::nullopt;
  }
  if (const std::u16string refusal = ReleaseRefusal(path); !refusal.empty()) {
    LogStep(u"source " + path + u": not taken: " + refusal);
    return std::nullopt;
  }
  return path;
}

bool RunFiles::AllInSource(const std::vector<std::u16string>& files) {
  if (sourceDir_.empty()) return false;
  for (const auto& name : files)
    if (!CheckedSourceFile(name)) return false;
  return true;
}

bool RunFiles::Fetch(const std::u16string& remoteFile, const std::u16string& localPath) {
  if (const auto source = CheckedSourceFile(remoteFile)) {
    // Copied beside the target and moved over it in one step.
    const std::u16string copy = localPath + u".copy";
    const bool ok = ::CopyFileW(sys::WP(*source), sys::WP(copy), FALSE) &&
                    ::MoveFileExW(sys::WP(copy), sys::WP(localPath), MOVEFILE_REPLACE_EXISTING);
    if (ok) {
      LogStep(u"file " + remoteFile + u": taken from " + *source + u" (" +
              U16(std::to_string(LocalFileSize(localPath).value_or(0))) + u" bytes)");
      return true;
    }
    ::DeleteFileW(sys::WP(copy));
    LogStep(u"file " + remoteFile + u": cannot be copied from " + *source + u": " +
            sys::U(sys::SystemMessage(::GetLastError())));
  }
  return Download(remoteFile, localPath);
}

bool RunFiles::Download(const std::u16string& remoteFile, const std::u16string& localPath) {
  const auto start = std::chrono::steady_clock::now();
  util::FetchFigures figures;
  const bool ok = FtpFetchFile(gs_FtpServer, gs_FtpPort, gs_FtpUser, gs_FtpPass, cs_FtpInstallDir,
                               remoteFile, localPath, passive_, true, &client_, &figures);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (ok)
    LogStep(u"file " + remoteFile + u": " +
            deploy::TransferFigures(LocalFileSize(localPath).value_or(0), seconds,
                                    figures.resumedFrom));
  else
    LogStep(u"file " + remoteFile + u": not downloaded");
  return ok;
}

double RunFiles::TotalSize(const std::vector<std::u16string>& files) {
  // A run that takes every file it fetches from the source folder has made no connection and
  // makes none for a size: a file the folder lacks (the Odac archive, counted but never
  // fetched) counts as a size the server does not tell (-1). Connected, the server's sizes,
  // unless the folder holds every file.
  const bool fromSource = !sourceDir_.empty() && (!client_.Connected() || AllInSource(files));
  if (!fromSource)
    return FtpTotalSize(gs_FtpServer, gs_FtpPort, gs_FtpUser, gs_FtpPass, cs_FtpInstallDir, files,
                        passive_, true, &client_);
  double total = -1;
  for (const auto& name : files)
    total += static_cast<double>(LocalFileSize(sourceDir_ + name).value_or(-1));
  return total;
}

bool WriteLayoutRecord(const std::u16string& folder, const std::vector<std::u16string>& files) {
  std::string text;
  for (const auto& name : files) {
    const auto size = LocalFileSize(folder + name);
    if (!size) return false;
    text += Utf16ToUtf8(name) + "\t" + std::to_string(*size) + "\r\n";
  }
  try {
    WriteInOneStep(folder + kLayoutRecord, text);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::optional<long long> LayoutRecordSize(const std::u16string& folder, const std::u16string& name) {
  sys::unique_file file(::CreateFileW(sys::WP(folder + kLayoutRecord), GENERIC_READ,
                                      FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::nullopt;
  std::string text(64 * 1024, '\0');
  DWORD got = 0;
  if (!::ReadFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &got, nullptr))
    return std::nullopt;
  text.resize(got);
  const std::string wanted = Utf16ToUtf8(name) + "\t";
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    if (line.rfind(wanted, 0) == 0) {
      try {
        return std::stoll(line.substr(wanted.size()));
      } catch (const std::exception&) {
        return std::nullopt;
      }
    }
    at = end + 1;
  }
  return std::nullopt;
}

}  // namespace zorn::app
