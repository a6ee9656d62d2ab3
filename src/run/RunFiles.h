// The files of one run: the library and the archives, each downloaded from the customer's
// file server or taken from a source folder (/SOURCE) when it holds a copy of the right size,
// with a line in the installation log for each. Each check is made once a run: the server is
// asked a file's size and time once, the release check (the digest list and its signature)
// is fetched and verified once and asked about each file once, and each file is hashed once,
// while it is written; the file that is unpacked is the very file whose bytes were hashed.
// What is learnt of a file is kept in its record (ReleaseFile), which the steps hand on. A
// layout (/LAYOUT) fills such a source folder.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/Error.h"
#include "net/FtpClient.h"
#include "release/ReleaseCheck.h"
#include "run/ReleaseFile.h"
#include "run/RunHost.h"
#include "run/RunPlan.h"
#include "update/UpdatePlan.h"
#include "util/PartFile.h"
#include "util/ReleaseFiles.h"

namespace zorn::run {

// The record a layout leaves beside its files: one "name<TAB>size" line per file, the
// sizes checked against the server when the layout was made.
inline constexpr char16_t kLayoutRecord[] = u"zorn_Layout.txt";

// An archive ready to be unpacked: the whole archive, or a local archive of only the entries
// whose installed files differ, with the files already as the archive has them.
struct ArchiveFetched {
  std::u16string path;                         // the archive to unpack
  std::vector<update::IdenticalFile> identicalFiles;  // files that are the archive's already
  bool changedOnly = false;                    // path is the local archive of the changes
};

// The release as a whole refused (older than the one installed, unsigned where a signature
// is required): nothing of it is taken, and no retry can change that.
class ReleaseRefused : public Error {
 public:
  using Error::Error;
};

// Judges the release check once, the first time it is read, wherever that is (the run's
// first look, a download, a copy from the source folder): throws ReleaseRefused to refuse
// the release. The folder is the one the check was read from, as the log names it.
using ReleaseJudge =
    std::function<void(const release::ReleaseCheck& check, const std::u16string& folder)>;

class RunFiles {
 public:
  // `files`: the run's records, which outlive it; it keeps what it learns of them there.
  RunFiles(const RunPlan& plan, RunHost& host, ReleaseJudge judge,
           std::vector<ReleaseFile*> files);

  // Connects to the file server with the run's attempts; false (the box shown) when it
  // cannot be reached.
  bool Connect();
  // True when every file is in the source folder with the size it must have, so that the
  // run needs no connection for them.
  bool AllInSource(const std::vector<ReleaseFile*>& files);
  // The file from the source folder when it is there and passes the check while it is
  // copied, otherwise downloaded, to its local path; true when the local file is in place and
  // checked. Errors are shown through the host (a stop raises nothing: StoppedLast() tells).
  bool Fetch(ReleaseFile& file);
  // Fetch for an archive that unpacks into its folder (unpackInto). A connected run whose
  // folder already holds files of the archive fetches only the changed entries
  // (update::FetchChanged) when the server's map and REST allow it; otherwise, and for a copy
  // in the source folder, the whole archive as Fetch does. The log gets the update's line
  // (what it fetched, or why the whole archive follows). `planned` is told the bytes an
  // update fetches once they are known, before they come. nullopt as Fetch's false.
  std::optional<ArchiveFetched> FetchArchive(
      ReleaseFile& archive, const std::function<void(int64_t bytesToFetch)>& planned);
  // The bytes that came over the connection for the archives in this run, in every attempt:
  // whole downloads (without what an earlier download had), and the update's ranges.
  int64_t ArchiveBytesFetched() const { return archiveBytes_; }
  // Whether the last failed Fetch was stopped.
  bool StoppedLast() const { return stopped_; }
  // Whether a downloaded file replaced one in use, which waits aside for the next restart.
  bool OldFileAside() const { return oldAside_; }
  // The release check of the run, fetched, verified and judged once: the server's when the
  // run is connected, the source folder's otherwise. Throws zorn::Error when nothing may be
  // taken (ReleaseRefused when the judge refused the release, again at every later call);
  // a check that could not be read (a server's error, a lost link) is read again next time.
  const release::ReleaseCheck& Check();
  // The folder the release check was read from, as the log names it.
  std::u16string CheckFolder() const;
  // The release check's word on the file, asked once (Check() first): throws as Check().
  const release::ListedFile& Listed(ReleaseFile& file);

  // The progress maximum for the files: -1 plus their sizes, a size not known counting -1;
  // the source folder's sizes when the run made no connection, otherwise the server's.
  double TotalSize(const std::vector<ReleaseFile*>& files);
  // The server's size of one file, or nullopt when the server does not tell it.
  std::optional<int64_t> ServerSize(ReleaseFile& file);
  // The digest list and its signature as the run fetched them, written into the folder
  // (what the server lacks is removed there); the names of those written.
  std::vector<std::u16string> WriteReleaseList(const std::u16string& folder);

 private:
  // The server's stamp of a file, asked once.
  const util::RemoteStamp& Stamp(ReleaseFile& file);
  // The size the source folder's copy must have; nullopt when there is nothing to check
  // it against.
  std::optional<int64_t> ExpectedSize(ReleaseFile& file);
  bool CopyFromSource(ReleaseFile& file);
  // Whether a file an earlier attempt of this run downloaded is still as it was brought, the
  // server's copy unchanged since and the release check still satisfied: a retry keeps it.
  bool KeptFromEarlierAttempt(ReleaseFile& file);
  bool Download(ReleaseFile& file);
  // The changed entries only; nullopt when the whole archive is to be downloaded instead.
  // Throws as the transfers do (a stop, a link lost for good).
  std::optional<ArchiveFetched> FetchChanged(
      ReleaseFile& archive, const std::function<void(int64_t bytesToFetch)>& planned);
  // A failed transfer of the file: its log line and the notice; a stop is remembered.
  void TransferFailed(const ReleaseFile& file);
  // Connected and in the install folder, connecting again the way the run connected.
  void EnsureInInstallFolder();

  const RunPlan& plan_;
  RunHost& host_;
  net::FtpClient& client_;
  const std::vector<ReleaseFile*> files_;
  bool stopped_ = false;
  bool oldAside_ = false;
  std::optional<util::ReleaseFilesFetched> releaseFiles_;  // as fetched from the server
  std::optional<release::ReleaseCheck> check_;
  const ReleaseJudge judge_;
  bool judged_ = false;
  std::optional<std::u16string> refusal_;  // the judge's, once it refused
  int64_t archiveBytes_ = 0;
  int64_t downloadedBytes_ = 0;  // of this run's whole downloads, and their time
  double downloadSeconds_ = 0;
};

// Writes the layout record into the folder for its files (sizes as they are on disk).
bool WriteLayoutRecord(const std::u16string& folder, const std::vector<ReleaseFile*>& files);
// The size the folder's layout record gives for a file, or nullopt.
std::optional<int64_t> LayoutRecordSize(const std::u16string& folder, const std::u16string& name);

}  // namespace zorn::run
