// Splitting and reading the command line, the usage text and the password's sources.
#include "deploy/CommandLine.h"

#include <array>
#include <cstddef>

#include "deploy/DeployPort.h"

namespace zorn::deploy {
namespace {

// Turns the installer's raw command line into checked options. SplitCommandLine cuts the line into
// arguments, ParseCommandLine feeds them one by one to TakeSwitch and then checks the combination,
// and ResolvePassword finds the password outside the command line. Errors travel as texts, an
// empty one meaning success. A program's position in this array is its index throughout, so
// reordering the names changes what a stored index means.
constexpr std::array<std::u16string_view, 5> kProgramNames = {u"ERP", u"POS", u"SCM", u"CTI",
                                                              u"ETS"};

// Changes only a to z; other characters stay as they are, so the comparisons do not depend on the
// system's locale.
std::u16string Upper(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return out;
}

// Only space and tab separate arguments; a line break stays part of the argument it stands in.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

enum class Kind { Flag, Value };

struct Switch {
  std::u16string_view name;
  Kind kind;
};

// Decides only whether a name is known and whether it takes a value. The effect is in TakeSwitch,
// so a new switch needs a branch there too; without one it would be accepted and do nothing.
// Password switches are absent because TakeSwitch refuses them before it looks here.
constexpr Switch kSwitches[] = {
    {u"SILENT", Kind::Flag},      {u"FTPACTIVE", Kind::Flag}, {u"ALLUSERS", Kind::Flag},
    {u"?", Kind::Flag},           {u"USER", Kind::Value},     {u"PROGRAM", Kind::Value},
    {u"SITE", Kind::Value},       {u"LOG", Kind::Value},      {u"SOURCE", Kind::Value},
    {u"LAYOUT", Kind::Value},     {u"PASSWORDFILE", Kind::Value}, {u"ROOT", Kind::Value},
    {u"REQUIRESIGNED", Kind::Flag}, {u"ALLOWDOWNGRADE", Kind::Flag}, {u"FTPTLS", Kind::Value},
    {u"UNINSTALL", Kind::Flag},   {u"REPAIR", Kind::Flag}};

// A password switch: refused, and its value never repeated.
bool IsPasswordSwitch(std::u16string_view upperName) {
  return upperName == u"PASSWORD" || upperName == u"PW" || upperName == u"PWD";
}

struct Token {
  std::u16string name;   // upper case, without the leading "/" or "-"
  std::u16string value;  // after the first "="
  bool hasValue = false;
};

// Gives nullopt for an argument without a leading "/" or "-", and for that character alone. The
// name is not checked against the table, so CommandLineForLog can use this for arguments that were
// refused.
std::optional<Token> TokenOf(const std::u16string& arg) {
  if (arg.size() < 2 || (arg[0] != u'/' && arg[0] != u'-')) return std::nullopt;
  Token t;
  const size_t eq = arg.find(u'=');
  // The count leaves out the leading character: in "/user=a=b" the "=" is at 5, so 4 characters
  // make USER. The value keeps later equals signs, here "a=b".
  t.name = Upper(std::u16string_view(arg).substr(1, eq == std::u16string::npos ? arg.npos : eq - 1));
  if (eq != std::u16string::npos) {
    t.hasValue = true;
    t.value = arg.substr(eq + 1);
  }
  return t;
}

}  // namespace

std::vector<std::u16string> SplitCommandLine(std::u16string_view line) {
  std::vector<std::u16string> args;
  size_t i = 0;
  // The program name: up to the next blank, or within quotes; no escapes.
  while (i < line.size() && IsBlank(line[i])) ++i;
  // A quoted program path may hold blanks. Without a closing quote the whole line counts as the
  // program name and no arguments result.
  if (i < line.size() && line[i] == u'"') {
    const size_t end = line.find(u'"', i + 1);
    i = end == line.npos ? line.size() : end + 1;
  }
  while (i < line.size() && !IsBlank(line[i])) ++i;

  for (;;) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i >= line.size()) break;
    std::u16string arg;
    bool quoted = false;
    // A blank ends the argument only outside quotes; an unclosed quote therefore runs to the end
    // of the line.
    while (i < line.size() && (quoted || !IsBlank(line[i]))) {
      if (line[i] == u'\\') {
        // The whole run is counted first, because its meaning depends on what follows. Before a
        // quote, three backslashes give one backslash and a literal quote; two give one backslash
        // and leave the quote for the next round, where it opens or closes a group. Before
        // anything else they stay as written, so C:\a\b needs no doubling.
        size_t n = 0;
        while (i < line.size() && line[i] == u'\\') ++n, ++i;
        if (i < line.size() && line[i] == u'"') {
          arg.append(n / 2, u'\\');
          if (n % 2) {
            arg += u'"';
            ++i;
          }
        } else {
          arg.append(n, u'\\');
        }
        continue;
      }
      if (line[i] == u'"') {
        if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
          arg += u'"';  // "" inside quotes: one literal quote
          i += 2;
          continue;
        }
        // The quote itself is not stored and does not end the argument: /LOG="C:\My Logs\a.log"
        // stays one argument.
        quoted = !quoted;
        ++i;
        continue;
      }
      arg += line[i++];
    }
    // Also reached with empty text: a bare "" gives an empty argument, which TakeSwitch then
    // reports as not a switch.
    args.push_back(std::move(arg));
  }
  return args;
}

int ProgramIndexOfName(std::u16string_view name) {
  const std::u16string upper = Upper(name);
  for (size_t i = 0; i < kProgramNames.size(); ++i)
    if (upper == kProgramNames[i]) return static_cast<int>(i);
  return -1;
}

std::u16string ProgramNameOf(int index) {
  if (index < 0 || index >= static_cast<int>(kProgramNames.size())) return {};
  return std::u16string(kProgramNames[static_cast<size_t>(index)]);
}

namespace {

bool IsLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// "D:\" for "d:", "D:\x\" for "D:/x"; empty for anything that is not an absolute path on a
// drive letter (a share, a relative path, wildcards or a second colon).
std::u16string DriveRootFolder(std::u16string_view text) {
  if (text.size() < 2 || !IsLetter(text[0]) || text[1] != u':') return {};
  // Either slash is accepted here because the loop below turns "/" into "\".
  if (text.size() > 2 && text[2] != u'\\' && text[2] != u'/') return {};  // "D:x" is relative
  if (text.find_first_of(u"*?\"<>|", 0) != std::u16string_view::npos) return {};
  if (text.find(u':', 2) != std::u16string_view::npos) return {};
  std::u16string root = Upper(text.substr(0, 1)) + std::u16string(text.substr(1));
  for (char16_t& c : root)
    if (c == u'/') c = u'\\';
  // The result ends in a backslash whatever was typed: "d:" becomes "D:\" and "d:/x" becomes
  // "D:\x\".
  if (root.back() != u'\\') root += u'\\';
  return root;
}

// Takes one argument into the options; the error text, or empty when it was taken.
std::u16string TakeSwitch(const std::u16string& arg, DeployOptions& o,
                          std::vector<std::u16string>& seen) {
  const std::optional<Token> token = TokenOf(arg);
  if (!token) return u"not a switch: " + arg;
  const std::u16string shown = u"/" + token->name;
  // Must come before the lookup: the unknown-switch error repeats the whole argument, and would
  // put the password into the message.
  if (IsPasswordSwitch(token->name))
    return u"a password is not taken from the command line (every process listing shows it): "
           u"use the environment variable " + std::u16string(kPasswordVariable) +
           u" or /PASSWORDFILE=FILE";
  const Switch* known = nullptr;
  for (const Switch& s : kSwitches)
    if (s.name == token->name) known = &s;
  if (!known) return u"unknown switch: " + arg;
  for (const auto& name : seen)
    if (name == token->name) return u"switch given twice: " + shown;
  // Recorded before the value is checked, so a switch counts as seen even when its value is
  // refused. The name is already in upper case, which makes /user and -USER the same switch.
  seen.push_back(token->name);
  if (known->kind == Kind::Flag && token->hasValue) return u"switch takes no value: " + shown;
  if (known->kind == Kind::Value && token->value.empty())
    return u"switch needs a value: " + shown + u"=...";

  const std::u16string& v = token->value;
  const std::u16string& n = token->name;
  if (n == u"SILENT") o.silent = true;
  else if (n == u"FTPACTIVE") o.ftpActive = true;
  else if (n == u"ALLUSERS") o.allUsers = true;
  else if (n == u"?") o.help = true;
  else if (n == u"REQUIRESIGNED") o.requireSigned = true;
  else if (n == u"ALLOWDOWNGRADE") o.allowDowngrade = true;
  else if (n == u"UNINSTALL") o.uninstall = true;
  else if (n == u"REPAIR") o.repair = true;
  else if (n == u"USER") o.user = v;
  else if (n == u"LOG") o.logFile = v;
  else if (n == u"SOURCE") o.source = v;
  else if (n == u"LAYOUT") o.layout = v;
  else if (n == u"PASSWORDFILE") o.passwordFile = v;
  else if (n == u"PROGRAM") {
    // An unknown name leaves -1, the same as no /PROGRAM at all. The error text is what tells the
    // two apart.
    o.program = ProgramIndexOfName(v);
    if (o.program < 0) return u"unknown program: " + v + u" (ERP, POS, SCM, CTI or ETS)";
  } else if (n == u"ROOT") {
    o.root = DriveRootFolder(v);
    if (o.root.empty()) return u"not a folder on a drive: " + v + u" (for example /ROOT=D:\\)";
  } else if (n == u"FTPTLS") {
    // Only the stricter setting: a command line does not weaken what the deployment requires.
    if (Upper(v) != u"REQUIRE") return u"unknown TLS setting: " + v + u" (REQUIRE)";
    o.ftpTlsRequired = true;
  } else if (n == u"SITE") {
    const std::u16string site = Upper(v);
    if (site != u"INNER" && site != u"OUTER") return u"unknown site: " + v + u" (OUTER or INNER)";
    // Assigned only when /SITE is given; otherwise the optional stays empty and its reader can
    // tell the default from an explicit OUTER.
    o.inner = site == u"INNER";
  }
  return {};
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::u16string>& args) {
  ParsedCommandLine parsed;
  DeployOptions& o = parsed.options;
  std::vector<std::u16string> seen;
  // The first error is the one reported; the rest is still read, so that /SILENT and /LOG
  // take effect for the report of a command line that is wrong elsewhere.
  for (const std::u16string& arg : args) {
    std::u16string error = TakeSwitch(arg, o, seen);
    // TakeSwitch has run by now even if an earlier argument failed; only its error text is
    // dropped.
    if (parsed.error.empty()) parsed.error = std::move(error);
  }
  // Asking for the usage skips the combination checks, so "/SILENT /?" is accepted without /USER
  // and /PROGRAM. An error in a single switch is still reported beside the help flag.
  if (o.help || !parsed.Ok()) return parsed;
  // Tested before the unattended rules, which would otherwise demand /USER from a silent removal.
  if (o.uninstall) {
    // A removal needs no verification and takes nothing from a server or a folder.
    if (!o.layout.empty() || !o.source.empty() || !o.user.empty() || o.repair)
      parsed.error = u"/UNINSTALL takes no /USER, /SOURCE, /LAYOUT or /REPAIR";
    else if (o.program < 0)
      parsed.error = u"/PROGRAM=NAME is needed with /UNINSTALL";
  } else if (o.repair && !o.layout.empty()) {
    parsed.error = u"/REPAIR and /LAYOUT exclude each other";
  } else if (o.repair && o.program < 0) {
    // Holds with the window too, unlike a plain installation, where /PROGRAM is required only when
    // unattended. A silent repair that names its program goes on to the check for /USER below.
    parsed.error = u"/PROGRAM=NAME is needed with /REPAIR";
  } else if (!o.layout.empty() && !o.source.empty()) parsed.error = u"/LAYOUT and /SOURCE exclude each other";
  else if (o.Unattended() && o.user.empty()) parsed.error = u"/USER=ID is needed without the window";
  else if (o.Unattended() && o.program < 0) parsed.error = u"/PROGRAM=NAME is needed without the window";
  return parsed;
}

// Takes the raw arguments, not the parsed options, so a command line that was refused can be
// logged as well.
std::u16string CommandLineForLog(const std::vector<std::u16string>& args) {
  std::u16string line;
  for (const std::u16string& arg : args) {
    std::u16string shown = arg;
    // The text up to and including the first "=" keeps the operator's spelling: "-Pw=abc" is shown
    // as "-Pw=***".
    if (const auto token = TokenOf(arg); token && token->hasValue && IsPasswordSwitch(token->name))
      shown = arg.substr(0, arg.find(u'=') + 1) + u"***";
    if (!line.empty()) line += u' ';
    // The quotes go around the whole argument, switch name included, so that its ends can be seen
    // in the log.
    const bool quote = shown.find_first_of(u" \t") != shown.npos;
    line += quote ? u"\"" + shown + u"\"" : shown;
  }
  return line;
}

// The system access comes in as two functions, so the choice between the sources can run without a
// real environment or file. Exactly one of password and error is filled in the result.
PasswordSource ResolvePassword(
    const DeployOptions& options,
    const std::function<std::optional<std::u16string>(const std::u16string& name)>& takeEnv,
    const std::function<std::optional<std::u16string>(const std::u16string& path)>& readFirstLine) {
  PasswordSource source;
  // Taken first and always: the variable leaves the environment whichever source counts.
  const auto value = takeEnv(kPasswordVariable);
  // A given password file decides alone: when it is unreadable or its first line is empty, the run
  // gets an error, not the variable's value.
  if (!options.passwordFile.empty()) {
    const auto line = readFirstLine(options.passwordFile);
    if (!line) source.error = u"the password file cannot be read: " + options.passwordFile;
    else if (line->empty()) source.error = u"the password file's first line is empty: " + options.passwordFile;
    else source.password = *line;
    return source;
  }
  // A variable that is set but empty counts as missing, just as an empty first line does.
  if (!value || value->empty())
    source.error = u"no password: set " + std::u16string(kPasswordVariable) +
                   u" or give /PASSWORDFILE=FILE";
  else
    source.password = *value;
  return source;
}

PasswordSource ResolvePassword(const DeployOptions& options) {
  return ResolvePassword(options, port::TakeEnvironment, port::ReadFirstLine);
}

// Written by hand, apart from kSwitches and kProgramNames: a new switch or program must be added
// here as well. Lines end in CR LF.
std::u16string UsageText() {
  return u"zorn_Install.exe [/SILENT] /USER=ID /PROGRAM=ERP|POS|SCM|CTI|ETS\r\n"
         u"    [/SITE=OUTER|INNER] [/FTPACTIVE] [/FTPTLS=REQUIRE] [/ALLUSERS] [/LOG=FILE]\r\n"
         u"    [/SOURCE=FOLDER | /LAYOUT=FOLDER] [/PASSWORDFILE=FILE] [/ROOT=D:\\]\r\n"
         u"    [/REQUIRESIGNED] [/ALLOWDOWNGRADE]\r\n"
         u"zorn_Install.exe /UNINSTALL /PROGRAM=ERP|POS|SCM|CTI|ETS [/SILENT] [/LOG=FILE]\r\n"
         u"zorn_Install.exe /REPAIR /PROGRAM=ERP|POS|SCM|CTI|ETS [/SILENT /USER=ID] [...]\r\n"
         u"\r\n"
         u"/SILENT        install without the window and without any box\r\n"
         u"/USER, /PROGRAM  the user to verify and the program to install\r\n"
         u"/SITE          the file server's address: OUTER (default) or INNER\r\n"
         u"/FTPACTIVE     active FTP mode (passive by default)\r\n"
         u"/FTPTLS=REQUIRE  TLS to the file server or no connection (the password is never\r\n"
         u"               sent in clear; by default TLS is used when the server offers it)\r\n"
         u"/ALLUSERS      the desktop link for every user of the PC\r\n"
         u"/LOG           the installation log (default %TEMP%\\zorn_Install.log)\r\n"
         u"/LAYOUT        download the files into FOLDER, checked, and install nothing\r\n"
         u"/SOURCE        take the files from FOLDER, download only what is missing\r\n"
         u"/ROOT          the drive the program is installed on (default: the installer's\r\n"
         u"               drive when it is a local fixed drive, otherwise the system drive)\r\n"
         u"/PASSWORDFILE  the password is the file's first line; otherwise it comes from\r\n"
         u"               the environment variable ZORN_INSTALL_PASSWORD\r\n"
         u"/REQUIRESIGNED  install only a release whose digest list is signed with the\r\n"
         u"                release key; an unsigned release ends with 1603\r\n"
         u"/ALLOWDOWNGRADE install a signed release older than the one installed; without\r\n"
         u"                it such a release ends with 1603\r\n"
         u"/UNINSTALL     remove what the program's installation brought (asked first\r\n"
         u"               unless /SILENT); no verification, no file server\r\n"
         u"/REPAIR        after the verification, fetch only the installed program's files\r\n"
         u"               that are missing or differ from the release, register its\r\n"
         u"               controls and make its link again\r\n"
         u"\r\n"
         u"Switches may start with / or -, in any letter case. A password on the command\r\n"
         u"line is refused.\r\n"
         u"Exit codes: 0 installed, 3010 installed (restart needed), 87 bad command line,\r\n"
         u"1326 verification refused, 1602 stopped, 1618 another installer running,\r\n"
         u"1603 failure.\r\n";
}

}  // namespace zorn::deploy
