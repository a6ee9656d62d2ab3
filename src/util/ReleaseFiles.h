// The release check (release/ReleaseCheck.h) for the files of a folder: on the file server
// before a download from its folder, and on the local disk for a file already there (the
// archives of a layout folder must pass the same check as downloads).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "net/FtpClient.h"
#include "release/ReleaseCheck.h"

namespace zorn::util {

// Checks a file already on disk against "zorn_Install.sha256" in its own folder, signed by
// "zorn_Install.sha256.sig" when release_key (the deployment's `ReleaseKey=` value,
// normally cs_ReleaseKey) is not empty. Returns normally when the file may be used (also when
// the folder has no list and no key is set); throws zorn::Error with the operator's message
// otherwise: the message names the file and both digests on a mismatch.
void VerifyReleaseFile(const std::u16string& path, std::u16string_view release_key);

// The digest list and its signature of a folder as they were read, nullopt for a file the
// folder does not have.
struct ReleaseFilesFetched {
  std::optional<std::string> list;
  std::optional<std::string> signature;
};

// Reads the list and, when there is one, its signature from the client's working folder,
// without work events.
ReleaseFilesFetched FetchReleaseFiles(net::FtpClient& client);

// The check the files give (the signature counts only with a key). Throws zorn::Error when
// nothing may be taken.
release::ReleaseCheck CheckOf(const ReleaseFilesFetched& files, std::u16string_view release_key);
// The check of a local folder's files (folder with or without its trailing separator): its
// list, and with a key its signature, read from the disk. Throws as ReleaseCheck::ForFolder.
release::ReleaseCheck LocalReleaseCheck(const std::u16string& folder,
                                        std::u16string_view release_key);

// Checks a file on disk against a check made elsewhere (a copy of a release folder, e.g. a
// /SOURCE folder, against the server's list), under the file's own name. Throws zorn::Error
// with the operator's message when the check refuses it.
void VerifyFileAgainst(const release::ReleaseCheck& check, const std::u16string& path);

// The check for downloads from the client's working folder: reads the list (and, with a
// key, its signature) from the server; a folder without them gives the check that takes
// every file unchecked unless a key is set. Throws zorn::Error when nothing may be taken.
// A small file of the client's working folder into memory, without work events (the window's
// bars show the release's files only); nullopt when the server has no such file (550). Throws
// zorn::Error when it holds more than max_size bytes, and the client's errors.
std::optional<std::string> FetchSmallFile(net::FtpClient& client, const std::u16string& name,
                                          size_t max_size);

release::ReleaseCheck FetchReleaseCheck(net::FtpClient& client, std::u16string_view release_key);

}  // namespace zorn::util
