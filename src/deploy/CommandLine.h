// The installer's command line for deployment tools: switches for an unattended
// installation, a layout folder, a source folder and the installation log. Portable.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorn::deploy {

struct DeployOptions {
  bool silent = false;          // /SILENT: no window and no box
  bool help = false;            // /? : the usage
  bool ftpActive = false;       // /FTPACTIVE: active FTP mode instead of passive
  bool ftpTlsRequired = false;  // /FTPTLS=REQUIRE: TLS to the file server or no connection
  bool allUsers = false;        // /ALLUSERS: the link on the all-users desktop
  std::u16string user;          // /USER=ID
  int program = -1;             // /PROGRAM=ERP|POS|SCM|CTI|ETS as a program index (0..4)
  std::optional<bool> inner;    // /SITE=INNER (true) or OUTER (false)
  std::u16string logFile;       // /LOG=FILE
  std::u16string source;        // /SOURCE=FOLDER: files taken from there when present
  std::u16string layout;        // /LAYOUT=FOLDER: files put there, nothing installed
  std::u16string passwordFile;  // /PASSWORDFILE=FILE: the password is its first line
  std::u16string root;          // /ROOT=D:\ : the drive root to install under ("D:\")
  bool requireSigned = false;   // /REQUIRESIGNED: a release not signed with the release key is refused
  bool allowDowngrade = false;  // /ALLOWDOWNGRADE: a signed release older than the installed one is taken
  bool uninstall = false;       // /UNINSTALL: the program's installation removed (asked first
                                // unless /SILENT)
  bool repair = false;          // /REPAIR: the installed program's files that are missing or
                                // differ from the release fetched again

  // True when the run goes without the window: silent, or a layout.
  bool Unattended() const { return silent || !layout.empty(); }
};

struct ParsedCommandLine {
  DeployOptions options;
  std::u16string error;  // empty when the command line is usable
  bool Ok() const { return error.empty(); }
};

// The arguments after the program name, split as the Windows C runtime splits a command
// line (blanks separate; double quotes group; backslashes escape only before a quote).
std::vector<std::u16string> SplitCommandLine(std::u16string_view line);

// Reads the switches: "/" or "-", names in any letter case, values after "=". Unknown
// switches, missing or unexpected values, a switch given twice, a password on the command
// line and incomplete combinations give an error text.
ParsedCommandLine ParseCommandLine(const std::vector<std::u16string>& args);

// The arguments for the log, each as given, except that the value of a password switch is
// never written (it is refused anyway, but a log must not keep it).
std::u16string CommandLineForLog(const std::vector<std::u16string>& args);

// The usage text that /? shows.
std::u16string UsageText();

// The name the environment variable carries the password under.
inline constexpr char16_t kPasswordVariable[] = u"ZORN_INSTALL_PASSWORD";

// The password of an unattended run: the first line of /PASSWORDFILE when it is given,
// otherwise the environment variable. takeEnv answers the variable and removes it from the
// process's environment; it is called in every case, also with a password file, so that no
// program the installer starts inherits the password. readFirstLine answers nullopt for a
// file it cannot read. The error text is set when neither gives a password.
struct PasswordSource {
  std::u16string password;
  std::u16string error;
};
PasswordSource ResolvePassword(
    const DeployOptions& options,
    const std::function<std::optional<std::u16string>(const std::u16string& name)>& takeEnv,
    const std::function<std::optional<std::u16string>(const std::u16string& path)>& readFirstLine);
// The same with the system's environment and files (deploy/DeployPort.h): after it, the
// process's environment no longer holds ZORN_INSTALL_PASSWORD.
PasswordSource ResolvePassword(const DeployOptions& options);

// The program index of a /PROGRAM value (ERP, POS, SCM, CTI, ETS in any case); -1 otherwise.
int ProgramIndexOfName(std::u16string_view name);
// The name of a program index, for the log ("ERP" for 0); empty outside 0..4.
std::u16string ProgramNameOf(int index);

}  // namespace zorn::deploy
