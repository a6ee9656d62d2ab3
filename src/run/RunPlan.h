// The plan of one installation run: everything the run needs to know, fixed once at its start
// from the settings, the verification's reply and the command line. Nothing in the run reads a
// widget or parses a port number again.
#pragma once

#include <cstdint>
#include <string>

#include "net/FtpClient.h"

namespace zorn::run {

// The customer's file server as the run reaches it: a login of the FTP client.
using FileServer = net::FtpClient::Login;

// Where a desktop link goes: this user's desktop or every user's.
enum class LinkFolder { ThisUser, AllUsers };

struct RunPlan {
  int program = -1;  // 0 ERP, 1 POS, 2 SCM, 3 CTI, 4 ETS
  FileServer server;
  std::u16string sourceDir;    // a folder to take checked files from (ends with "\"), or empty
  std::u16string installRoot;  // the drive root the program goes under ("C:\")
  std::u16string programDir;   // installRoot + the program's folder (ends with "\")
  std::u16string modulesDir;   // programDir + "Modules\"
  std::u16string workDir;      // where archives are downloaded or copied to (ends with "\")
  LinkFolder linkFolder = LinkFolder::ThisUser;
  bool requireSigned = false;   // a release not signed with the release key is refused
  bool allowDowngrade = false;  // a signed release older than the installed one is taken
  bool repair = false;          // a repair: the log tells the files it put right and the bytes
};

// The plan from the process-wide settings of a verified session: the program's folders as the
// selection fixed them, the file server by site (inner: the internal address), the port as a
// number. sourceDir and workDir as given (see run/Places.h).
RunPlan PlanFromSettings(int program, bool inner, bool passive, const std::u16string& sourceDir,
                         const std::u16string& workDir, LinkFolder linkFolder);

}  // namespace zorn::run
