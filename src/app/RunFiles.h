// The files of one run: the library and the archives, each downloaded from the customer's
// file server or taken from a source folder (/SOURCE) when it holds a checked copy, with a
// line in the installation log for each. A layout (/LAYOUT) fills such a folder.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "net/FtpClient.h"

namespace zorn::app {

// The record a layout leaves beside its files: one "name<TAB>size" line per file, the
// sizes checked against the server when the layout was made.
inline constexpr char16_t kLayoutRecord[] = u"zorn_Layout.txt";

class RunFiles {
 public:
  // sourceDir: a folder ending with "\" to take files from, or empty.
  RunFiles(net::FtpClient& client, bool passive, std::u16string sourceDir);

  // True when every named file is in the source folder and passes its check there, so that
  // the run needs no connection for them.
  bool AllInSource(const std::vector<std::u16string>& files);
  // The file from the source folder when it is there and checked, otherwise downloaded;
  // true when the local file is in place.
  bool Fetch(const std::u16string& remoteFile, const std::u16string& localPath);
  // The progress maximum for the files: the sizes in the source folder when every file is
  // there or the run made no connection (a file not there counting -1), otherwise the
  // server's (see FtpTotalSize).
  double TotalSize(const std::vector<std::u16string>& files);
  // The server's size of one file, or nullopt when the server does not tell it.
  std::optional<long long> ServerSize(const std::u16string& remoteFile);
  // The server's digest list and its signature, when it has them, into the folder (the
  // connection is in the install folder after a Fetch); the names of those written.
  std::vector<std::u16string> FetchReleaseList(const std::u16string& folder);

 private:
  // The checked copy of the file in the source folder, or nullopt.
  std::optional<std::u16string> CheckedSourceFile(const std::u16string& name);
  bool Download(const std::u16string& remoteFile, const std::u16string& localPath);

  net::FtpClient& client_;
  bool passive_;
  std::u16string sourceDir_;
};

// A file's size on disk, or nullopt when it is not there.
std::optional<long long> LocalFileSize(const std::u16string& path);

// Checks a file of a folder against the folder's signed digest list (when it has one, and
// always when the deployment names a release key); the refusal's text, or empty.
std::u16string ReleaseRefusal(const std::u16string& path);

// Writes the layout record for the files of the folder (sizes as they are on disk).
bool WriteLayoutRecord(const std::u16string& folder, const std::vector<std::u16string>& files);
// The size the folder's layout record gives for a file, or nullopt.
std::optional<long long> LayoutRecordSize(const std::u16string& folder, const std::u16string& name);

}  // namespace zorn::app
