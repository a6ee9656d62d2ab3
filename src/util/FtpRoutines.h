// The FTP routines of the utility unit CM_UpdateFunc: connecting with a bounded series of
// attempts, adding up the sizes of remote files, and downloading one remote file. They
// report failure by their result and show the error in a plain message box when asked.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "net/FtpClient.h"

namespace zorn::util {
struct FetchFigures;  // util/ResumableFetch.h
}  // namespace zorn::util
namespace zorn::release {
class ReleaseCheck;  // release/ReleaseCheck.h
}  // namespace zorn::release

// Connects and logs in, at most four attempts in all, passive mode alternating between
// them, with TLS as the deployment says (cs_FtpTls); the installation log gets a line on
// whether the link is TLS-protected or plain, and why. tries counts the attempts (the caller sets it to 0 first); errors collects one
// "Exception [retry N] message" entry per failed attempt. Raises nothing.
bool FtpConnect(zorn::net::FtpClient& client, const std::u16string& host,
                const std::u16string& port, const std::u16string& user,
                const std::u16string& password, bool passive, int& tries, std::u16string& errors);
// The same with the port as a number.
bool FtpConnect(zorn::net::FtpClient& client, const std::u16string& host, uint16_t port,
                const std::u16string& user, const std::u16string& password, bool passive,
                int& tries, std::u16string& errors);

// A connected client whose server no longer answers, or one that lost its connection, is
// connected again as its last login worked (the server, port, user and passive mode) when
// the arguments name the same server or none; otherwise from the arguments.

// -1 plus the sizes of the listed files of the remote folder; a file without a size counts
// -1. On an error the total so far is returned. client may be null: one is made for the call.
double FtpTotalSize(const std::u16string& host, const std::u16string& port,
                    const std::u16string& user, const std::u16string& password,
                    const std::u16string& remote_folder, const std::vector<std::u16string>& files,
                    bool passive, bool show_errors, zorn::net::FtpClient* client);

// Downloads one file of the remote folder to the local path (folders made as needed);
// true when the local file exists afterwards. The bytes go to LOCAL.part first: the local
// path takes them only when the download is complete and has passed the release check of
// the remote folder (its digest list, signed when cs_ReleaseKey is set), so an existing file
// stays as it was after a failure. A cut connection is made again and the transfer goes on
// where it stopped; a stopped or cut download leaves its part for the next call to continue
// (util/ResumableFetch.h). client may be null: one is made for the call. figures, when
// given, receives what the download did (the offset it resumed from) when it succeeds.
// check, when given, is the remote folder's release check that the run read once and decided
// on (util::FetchReleaseCheck: its trust, its release number); the file must pass that very
// list, not one the server hands out later. nullptr: the list is read for this call.
bool FtpFetchFile(const std::u16string& host, const std::u16string& port,
                  const std::u16string& user, const std::u16string& password,
                  const std::u16string& remote_folder, const std::u16string& remote_file,
                  const std::u16string& local_path, bool passive, bool show_errors,
                  zorn::net::FtpClient* client, zorn::util::FetchFigures* figures = nullptr,
                  const zorn::release::ReleaseCheck* check = nullptr);

namespace zorn {
// The program's record of the file servers that completed TLS before (the client's
// TlsSeenBefore and TlsSeenNow), given to every client these routines set up; empty
// functions: no record.
struct TlsServersRecord {
  std::function<bool(const std::u16string& host, uint16_t port)> seenBefore;
  std::function<void(const std::u16string& host, uint16_t port)> seenNow;
};
void SetTlsServersRecord(TlsServersRecord record);
// Sets the client's TLS policy (cs_FtpTls) and the record on it.
void SetTlsRules(zorn::net::FtpClient& client);

// The port text as a number: 21 when it is empty or not a port number (1..65535).
uint16_t FtpPortFromText(const std::u16string& text);
}  // namespace zorn
