// Downloading or taking from a source folder the files of one run, and the layout record.
#include "run/RunFiles.h"

#include <chrono>

#include "base/Error.h"
#include "base/utf.h"
#include "deploy/InstallLog.h"
#include "fs/FsPort.h"
#include "install/InstallMessages.h"
#include "release/Crypto.h"
#include "settings/CM_CVar.h"
#include "update/FetchChanged.h"
#include "util/FtpRoutines.h"
#include "util/LocalFile.h"
#include "util/ResumableFetch.h"

namespace zorn::run {

using deploy::LogStep;

namespace {

// Longest layout record read: many thousand lines.
constexpr size_t kMaxLayoutRecord = 64 * 1024;

std::u16string Number(int64_t value) { return U16(std::to_string(value)); }

// The message of whatever was raised; the caller is inside a catch block.
std::u16string CurrentErrorMessage() {
  try {
    throw;
  } catch (const Error& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return Utf8ToUtf16(e.what());
  } catch (...) {
    return u"Unknown error";
  }
}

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

RunFiles::RunFiles(const RunPlan& plan, RunHost& host, ReleaseJudge judge,
                   std::vector<ReleaseFile*> files)
    : plan_(plan),
      host_(host),
      client_(host.FileClient()),
      files_(std::move(files)),
      judge_(std::move(judge)) {}

bool RunFiles::Connect() {
  int tries = 0;
  std::u16string errors;
  const FileServer& server = plan_.server;
  if (!FtpConnect(client_, server.host, server.port, server.username, server.password,
                  server.passive, tries, errors)) {
    LogStep(u"file server " + server.host + u":" + Number(server.port) + u" not reached");
    host_.Notice(NoticeKind::Info, install::kMsgNoConnection + errors);
    return false;
  }
  LogStep(u"file server " + client_.Host + u":" + Number(client_.Port) +
          (client_.Passive ? u" passive" : u" active") + u", user " + client_.Username);
  // What the files' records learnt was the source folder's or another connection's.
  for (ReleaseFile* file : files_) {
    file->serverStamp.reset();
    file->listed.reset();
  }
  releaseFiles_.reset();
  check_.reset();
  return true;
}

void RunFiles::EnsureInInstallFolder() {
  if (!client_.Connected() || !client_.Alive()) {
    if (client_.LastLogin()) {
      client_.Reconnect();
    } else if (!Connect()) {
      throw Error(u"file server " + plan_.server.host + u" not reached");
    }
  }
  client_.ChangeDir(cs_FtpInstallDir);
}

const util::RemoteStamp& RunFiles::Stamp(ReleaseFile& file) {
  if (file.serverStamp) return *file.serverStamp;
  EnsureInInstallFolder();
  return file.serverStamp.emplace(util::StampOf(client_, file.name));
}

std::optional<int64_t> RunFiles::ServerSize(ReleaseFile& file) {
  const int64_t size = Stamp(file).size;
  if (size < 0) return std::nullopt;
  return size;
}

const release::ReleaseCheck& RunFiles::Check() {
  if (refusal_) throw ReleaseRefused(*refusal_);
  if (!check_) {
    if (client_.Connected()) {
      EnsureInInstallFolder();
      releaseFiles_ = util::FetchReleaseFiles(client_);
      check_ = util::CheckOf(*releaseFiles_, cs_ReleaseKey);
    } else {
      check_ = util::LocalReleaseCheck(plan_.sourceDir, cs_ReleaseKey);
    }
  }
  if (!judged_) {
    try {
      if (judge_) judge_(*check_, CheckFolder());
    } catch (const ReleaseRefused& e) {
      refusal_ = e.Message();
      throw;
    }
    judged_ = true;
  }
  return *check_;
}

std::u16string RunFiles::CheckFolder() const {
  return client_.Connected() ? std::u16string(cs_FtpInstallDir) : plan_.sourceDir;
}

const release::ListedFile& RunFiles::Listed(ReleaseFile& file) {
  const release::ReleaseCheck& check = Check();
  if (!file.listed) file.listed = check.Listing(file.name);
  return *file.listed;
}

std::optional<int64_t> RunFiles::ExpectedSize(ReleaseFile& file) {
  if (client_.Connected()) return ServerSize(file);
  return LayoutRecordSize(plan_.sourceDir, file.name);
}

bool RunFiles::AllInSource(const std::vector<ReleaseFile*>& files) {
  if (plan_.sourceDir.empty()) return false;
  for (ReleaseFile* file : files) {
    const auto size = fs::FileSize(plan_.sourceDir + file->name);
    if (!size || ExpectedSize(*file) != size) return false;
  }
  return true;
}

// A copy in the source folder passes the checks a download passes: its size (the one the
// server gives when the run is connected, otherwise the one the layout recorded; a file with
// nothing to check its size against is not taken) and the release check, whose digest is
// taken from the bytes as they are copied into the work folder.
bool RunFiles::CopyFromSource(ReleaseFile& file) {
  if (plan_.sourceDir.empty()) return false;
  const std::u16string source = plan_.sourceDir + file.name;
  const auto size = fs::FileSize(source);
  if (!size) return false;
  const auto expected = ExpectedSize(file);
  if (expected != size) {
    LogStep(u"source " + source + u": " + Number(*size) + u" bytes, expected " +
            (expected ? Number(*expected) : u"(no record)") + u": not taken");
    return false;
  }
  util::PartFile part(file.localPath);
  try {
    const release::ListedFile& listed = Listed(file);
    listed.RequireListed();
    fs::MakeFolders(localfile::FolderOf(file.localPath));
    part.Open(0, {});
    localfile::ReadFile(source, *size, [&](const char* data, size_t n) { part.Write(data, n); });
    const release::Digest digest = part.Close();
    listed.CheckDigest(digest);
    part.Commit(digest);
  } catch (const ReleaseRefused&) {
    part.Discard();
    throw;
  } catch (...) {
    part.Discard();
    LogStep(u"source " + source + u": not taken: " + CurrentErrorMessage());
    return false;
  }
  LogStep(u"file " + file.name + u": taken from " + source + u" (" + Number(*size) + u" bytes)");
  return true;
}

bool RunFiles::Fetch(ReleaseFile& file) {
  stopped_ = false;
  if (CopyFromSource(file)) return true;
  if (KeptFromEarlierAttempt(file)) return true;
  return Download(file);
}

bool RunFiles::KeptFromEarlierAttempt(ReleaseFile& file) {
  if (!file.downloaded) return false;
  const ReleaseFile::Download was = *file.downloaded;
  file.downloaded.reset();
  try {
    if (fs::FileSize(file.localPath) != was.size) return false;
    file.serverStamp.reset();  // asked again: the server's copy may have changed meanwhile
    if (!was.stamp.Known() || Stamp(file) != was.stamp) return false;
    const release::ListedFile& listed = Listed(file);
    release::Sha256 sha;
    localfile::ReadFile(file.localPath, was.size,
                        [&](const char* data, size_t n) { sha.Update(data, n); });
    listed.CheckDigest(sha.Finish());
  } catch (const ReleaseRefused&) {
    throw;
  } catch (...) {
    LogStep(u"file " + file.name + u": downloaded again: " + CurrentErrorMessage());
    return false;
  }
  file.downloaded = was;
  LogStep(u"file " + file.name + u": kept from the earlier attempt (" + Number(was.size) +
          u" bytes)");
  return true;
}

bool RunFiles::Download(ReleaseFile& file) {
  const auto start = std::chrono::steady_clock::now();
  try {
    // The local file is not deleted first: it is replaced only by a complete, checked download.
    fs::MakeFolders(localfile::FolderOf(file.localPath));
    const util::RemoteStamp stamp = Stamp(file);
    const release::ListedFile listed = Listed(file);
    EnsureInInstallFolder();
    const util::FetchFigures figures =
        util::FetchResumable(client_, cs_FtpInstallDir, listed, file.localPath, &stamp);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int64_t size = fs::FileSize(file.localPath).value_or(0);
    LogStep(u"file " + file.name + u": " +
            deploy::TransferFigures(size, seconds, figures.resumedFrom) +
            (figures.oldAside ? u"; the old file, in use, waits aside for the next restart"
                              : u""));
    oldAside_ = oldAside_ || figures.oldAside;
    file.downloaded = ReleaseFile::Download{stamp, size};
    downloadedBytes_ += size - figures.resumedFrom;
    downloadSeconds_ += seconds;
    // A file that changed on the server while it was downloaded is asked about again.
    file.serverStamp.reset();
    return true;
  } catch (...) {
    TransferFailed(file);
  }
  return false;
}

void RunFiles::TransferFailed(const ReleaseFile& file) {
  try {
    throw;
  } catch (const ReleaseRefused&) {
    throw;  // the run's to report: the release, not this file, is refused
  } catch (const AbortError& e) {
    stopped_ = true;
    LogStep(u"file " + file.name + u": stopped");
    host_.Notice(NoticeKind::Plain, e.Message());
  } catch (...) {
    const std::u16string message = CurrentErrorMessage();
    LogStep(u"file " + file.name + u": not downloaded: " + message);
    host_.Notice(NoticeKind::Plain, message);
  }
}

std::optional<ArchiveFetched> RunFiles::FetchArchive(
    ReleaseFile& archive, const std::function<void(int64_t bytesToFetch)>& planned) {
  stopped_ = false;
  if (CopyFromSource(archive) || KeptFromEarlierAttempt(archive))
    return ArchiveFetched{archive.localPath, {}, false};
  if (client_.Connected()) {
    try {
      if (auto changed = FetchChanged(archive, planned)) return changed;
    } catch (...) {
      TransferFailed(archive);
      return std::nullopt;
    }
  }
  const int64_t before = downloadedBytes_;
  const bool downloaded = Download(archive);
  archiveBytes_ += downloadedBytes_ - before;
  if (!downloaded) return std::nullopt;
  return ArchiveFetched{archive.localPath, {}, false};
}

std::optional<ArchiveFetched> RunFiles::FetchChanged(
    ReleaseFile& archive, const std::function<void(int64_t bytesToFetch)>& planned) {
  const release::ReleaseCheck& check = Check();  // for the archive's map
  const release::ListedFile listed = Listed(archive);
  EnsureInInstallFolder();
  update::UpdateProgress progress;
  progress.planned = [&](int, int64_t bytes, const std::u16string& status) {
    if (planned) planned(bytes);
    host_.Step(status);  // for the whole transfer: the status line shows the bytes meanwhile
    host_.Status(status);
  };
  update::UpdateResult result =
      update::FetchChanged(client_, cs_FtpInstallDir, listed, archive.unpackInto, check,
                           localfile::FolderOf(archive.localPath), progress);
  // The time saved is told at the pace of this run's whole downloads when it had one.
  const double rate =
      downloadSeconds_ > 0 ? static_cast<double>(downloadedBytes_) / downloadSeconds_ : 0;
  LogStep(update::UpdateLogLine(archive.name, result, rate));
  archiveBytes_ += result.bytesFetched;
  if (!result.used) return std::nullopt;
  return ArchiveFetched{std::move(result.localArchivePath), std::move(result.identicalFiles), true};
}

double RunFiles::TotalSize(const std::vector<ReleaseFile*>& files) {
  double total = -1;
  for (ReleaseFile* file : files) {
    std::optional<int64_t> size;
    if (!client_.Connected()) {
      size = fs::FileSize(plan_.sourceDir + file->name);
    } else {
      try {
        size = ServerSize(*file);
      } catch (...) {
        host_.Notice(NoticeKind::Plain, CurrentErrorMessage());
        return total;
      }
    }
    total += static_cast<double>(size.value_or(-1));
  }
  return total;
}

std::vector<std::u16string> RunFiles::WriteReleaseList(const std::u16string& folder) {
  Check();
  std::vector<std::u16string> written;
  const util::ReleaseFilesFetched none;
  const util::ReleaseFilesFetched& files = releaseFiles_ ? *releaseFiles_ : none;
  const std::pair<const char16_t*, const std::optional<std::string>*> both[] = {
      {release::kDigestListName, &files.list}, {release::kSignatureName, &files.signature}};
  for (const auto& [name, bytes] : both) {
    if (!*bytes) {
      // The server has none (any more): a copy of an earlier layout must not judge the files.
      localfile::RemoveFile(folder + name);
      continue;
    }
    WriteInOneStep(folder + name, **bytes);
    LogStep(std::u16string(u"file ") + name + u": " +
            Number(static_cast<int64_t>((*bytes)->size())) + u" bytes");
    written.push_back(name);
  }
  return written;
}

bool WriteLayoutRecord(const std::u16string& folder, const std::vector<ReleaseFile*>& files) {
  std::string text;
  for (const ReleaseFile* file : files) {
    const auto size = fs::FileSize(file->localPath);
    if (!size) return false;
    text += Utf16ToUtf8(file->name) + "\t" + std::to_string(*size) + "\r\n";
  }
  try {
    WriteInOneStep(folder + kLayoutRecord, text);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::optional<int64_t> LayoutRecordSize(const std::u16string& folder, const std::u16string& name) {
  std::optional<std::string> text;
  try {
    text = localfile::ReadSmallFile(folder + kLayoutRecord, kMaxLayoutRecord);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!text) return std::nullopt;
  const std::string wanted = Utf16ToUtf8(name) + "\t";
  for (size_t at = 0; at < text->size();) {
    size_t end = text->find('\n', at);
    if (end == std::string::npos) end = text->size();
    const std::string line = text->substr(at, end - at);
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

}  // namespace zorn::run
