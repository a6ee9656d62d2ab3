// ftpget: downloads one file the way the installer does (FtpConnect with TLS as the
// deployment says, then FtpFetchFile on the open connection: through LOCAL.part, resuming,
// checked against the folder's digest list and the deployment's release key) and prints the
// progress. With --update FOLDER the file is an archive installed in FOLDER, updated as the
// installer updates it: only the changed entries are fetched (update::FetchChanged) and
// unpacked, or, when that cannot be, the whole archive. For benchmarks and trying servers by
// hand.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/utf.h"
#include "net/Winsock.h"
#include "settings/CM_CVar.h"
#include "settings/CM_GVar.h"
#include "settings/Deployment.h"
#include "settings/RunValues.h"
#include "update/FetchChanged.h"
#include "util/FtpRoutines.h"
#include "util/LocalFile.h"
#include "util/ReleaseFiles.h"
#include "util/TransferProgress.h"
#include "util/Unpack.h"

namespace {

using Clock = std::chrono::steady_clock;
using zorn::net::FtpClient;
using zorn::net::FtpStatus;
using zorn::net::WorkMode;

// A printf format as well as the help text: main fills its one %s with cs_FtpInstallDir, so any
// other percent sign added here has to be doubled.
constexpr char kUsage[] =
    "usage: ftpget [--active] [--quiet] [--verbose] [--port N] [--user NAME] [--deploy FILE]\n"
    "              [--tls auto|require|off] [--update FOLDER] HOST REMOTE LOCAL\n"
    "  Downloads REMOTE (\"folder/name\", or a name in the installer's folder %s)\n"
    "  to the LOCAL path. The password comes from the environment variable\n"
    "  ZORN_FTP_PASSWORD, never from the command line. --deploy reads the deployment\n"
    "  values (zorn_Deploy.ini, its [Deployment] section: ReleaseKey=, FtpTls=, ...).\n"
    "  --tls overrides FtpTls=: TLS when the server offers it (auto, the default), TLS or\n"
    "  nothing (require), plain FTP (off). The certificate is checked against the\n"
    "  system's trusted roots (SSL_CERT_FILE names others) and the HOST.\n"
    "  --update FOLDER: REMOTE is an archive installed in FOLDER; only the entries whose\n"
    "  files differ are fetched (by the archive's map) into a local archive beside LOCAL\n"
    "  and unpacked into FOLDER, or the whole archive when that cannot be (the line\n"
    "  printed says why). Prints the update's log line.\n";

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The [Deployment] section of an INI file (UTF-8), keys compared without regard to case
// as the private-profile API does; false when the file cannot be read.
bool LoadDeployment(const char* path) {
  // Opened in binary, so CR LF line ends leave a CR on each line; trim takes it off.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  auto lower = [](std::string s) {
    // Only ASCII letters change, so the bytes of multi-byte UTF-8 characters pass through
    // untouched.
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  };
  auto trim = [](std::string s) {
    // For a blank line both searches give npos; the test on b then returns an empty string before
    // substr could be called with a start out of range.
    const size_t b = s.find_first_not_of(" \t\r");
    const size_t e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
  };
  std::map<std::string, std::string> values;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    line = trim(line);
    // Drops a byte order mark, which would otherwise keep a section header on the file's first
    // line from being recognised.
    if (line.starts_with("\xEF\xBB\xBF")) line = line.substr(3);
    if (line.starts_with("[")) {
      // Every header line sets the flag anew, so another section's header ends the reading and a
      // second [Deployment] header resumes it.
      inside = lower(line) == "[" + lower(zorn::Utf16ToUtf8(zorn::settings::kDeploymentSection)) + "]";
    } else if (const size_t eq = line.find('='); inside && eq != std::string::npos) {
      // Splits at the first '=' only, so a value may contain more of them: "FtpTls = auto" is kept
      // as "ftptls" with "auto". emplace leaves an existing key alone, so the first of duplicate
      // keys counts.
      values.emplace(lower(trim(line.substr(0, eq))), trim(line.substr(eq + 1)));
    }
  }
  // The settings code asks for each key through the callback: nullopt means the file has no such
  // key, while "Key=" gives an empty value. The refused ones come back and are only reported; the
  // function still returns true.
  for (const auto& rejected : zorn::settings::ApplyDeploymentSettings(
           [&](const std::u16string& key) -> std::optional<std::u16string> {
             const auto v = values.find(lower(zorn::Utf16ToUtf8(key)));
             if (v == values.end()) return std::nullopt;
             return zorn::U16(v->second);
           })) {
    std::fprintf(stderr, "ftpget: deployment value refused: %s\n", zorn::Utf16ToUtf8(rejected).c_str());
  }
  return true;
}

// The update of the installed folder: the changed entries, or the whole archive; prints the
// installation log's line for it and what the unpack did.
bool UpdateInstalled(FtpClient& client, const std::u16string& folder, const std::u16string& name,
                     const std::u16string& local, const std::u16string& installed, bool passive,
                     double& maximum) {
  // FetchReleaseCheck is handed no folder, only the connection, so the folder has to be entered
  // first.
  client.ChangeDir(folder);
  const auto check = zorn::util::FetchReleaseCheck(client, cs_ReleaseKey);
  zorn::update::UpdateProgress progress;
  // maximum is main's variable, which its OnWork callback reads too, so once the plan is known the
  // progress figures are measured against the planned bytes.
  progress.planned = [&](int, int64_t bytes, const std::u16string& status) {
    maximum = static_cast<double>(bytes);
    std::fprintf(stderr, "%s\n", zorn::Utf16ToUtf8(status).c_str());
  };
  const zorn::update::UpdateResult update = zorn::update::FetchChanged(
      client, folder, check.Listing(name), installed, check, zorn::localfile::FolderOf(local),
      progress);
  std::printf("%s\n", zorn::Utf16ToUtf8(zorn::update::UpdateLogLine(name, update)).c_str());
  std::u16string archive = update.localArchivePath;
  if (!update.used) {
    // The changed entries could not be used: from here it is the plain download to LOCAL. A failed
    // fetch returns before anything is unpacked into the installed folder.
    maximum = FtpTotalSize(u"", u"", u"", u"", folder, {name}, passive, false, &client) + 1;
    if (!FtpFetchFile(u"", u"", u"", u"", folder, name, local, passive, true, &client)) return false;
    archive = local;
  }
  zorn::UnpackWatch watch;
  std::unique_ptr<zorn::zip::TZipExtractor> extractor;
  const bool unpacked = zorn::UnpackArchive(archive, installed, u"", extractor, watch);
  std::printf("unpacked %d entries (%lld bytes) into %s%s\n", watch.entries,
              static_cast<long long>(watch.bytes), zorn::Utf16ToUtf8(installed).c_str(),
              unpacked ? "" : ", not complete");
  if (!watch.skipped.empty()) std::printf("not unpacked: %s\n", zorn::Utf16ToUtf8(watch.skipped).c_str());
  // Only the archive put together for the update is deleted, even after an incomplete unpack; a
  // whole archive fetched to LOCAL stays there.
  if (update.used) zorn::localfile::RemoveFile(update.localArchivePath);
  return unpacked;
}

}  // namespace

// Returns 2 for a wrong command line or an unreadable deployment file, 1 when the connection, the
// download or the unpacking fails, and 0 otherwise.
int main(int argc, char** argv) {
  bool passive = true;
  bool quiet = false;
  bool verbose = false;
  std::string port = "21";
  std::string user = "anonymous";
  std::string positional[3];
  std::optional<std::u16string> update_folder;
  // Kept aside until all arguments are read, because --deploy applies its file at once; that way
  // --tls wins whichever of the two comes first.
  std::optional<zorn::net::TlsPolicy> tls;
  int count = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--active") {
      passive = false;
    } else if (arg == "--quiet") {
      quiet = true;
    } else if (arg == "--verbose") {
      verbose = true;
    } else if ((arg == "--port" || arg == "--user") && i + 1 < argc) {
      (arg == "--port" ? port : user) = argv[++i];
    } else if (arg == "--update" && i + 1 < argc) {
      update_folder = zorn::U16(argv[++i]);
    } else if (arg == "--tls" && i + 1 < argc) {
      tls = zorn::net::TlsPolicyOfName(zorn::U16(argv[++i]));
      if (!tls) {
        count = -1;
        break;
      }
    } else if (arg == "--deploy" && i + 1 < argc) {
      if (!LoadDeployment(argv[++i])) {
        std::fprintf(stderr, "ftpget: cannot read %s\n", argv[i]);
        return 2;
      }
    } else if (count < 3 && !arg.starts_with("--")) {
      positional[count++] = arg;
    } else {
      // Reached by an unknown option, an option whose value is missing at the end, and a fourth
      // positional argument; -1 can't equal 3, so the usage text follows.
      count = -1;
      break;
    }
  }
  if (count != 3) {
    std::fprintf(stderr, kUsage, zorn::Utf16ToUtf8(cs_FtpInstallDir).c_str());
    return 2;
  }
  if (tls) cs_FtpTls = *tls;  // over the deployment file's FtpTls=
  const char* password = std::getenv("ZORN_FTP_PASSWORD");
  // Declared before the client, so it is destroyed after it and Winsock outlives the connection.
  const zorn::net::WinsockSession winsock;

  gs_FtpServer = zorn::U16(positional[0]);
  gs_FtpPort = zorn::U16(port);
  gs_FtpUser = zorn::U16(user);
  gs_FtpPass = zorn::U16(password ? password : "");
  const std::u16string remote = zorn::U16(positional[1]);
  const std::u16string local = zorn::U16(positional[2]);
  // The folder keeps its trailing slash: "pub/a.zip" splits at index 3 into "pub/" and "a.zip". A
  // bare "a.zip" is looked for in the installer's folder.
  const size_t slash = remote.rfind(u'/');
  const std::u16string folder =
      slash == std::u16string::npos ? cs_FtpInstallDir : remote.substr(0, slash + 1);
  const std::u16string name = slash == std::u16string::npos ? remote : remote.substr(slash + 1);

  FtpClient client;
  client.OnStatus = [&](FtpStatus, const std::u16string& text) {
    if (!quiet) std::fprintf(stderr, "%s\n", zorn::Utf16ToUtf8(text).c_str());
  };
  if (verbose) {
    client.OnTranscript = [](bool from_server, std::string_view line) {
      std::fprintf(stderr, "%s %.*s\n", from_server ? "<" : ">", static_cast<int>(line.size()),
                   line.data());
    };
  }

  gi_FtpTries = 0;
  gs_FtpErrors.clear();
  if (!FtpConnect(client, gs_FtpServer, gs_FtpPort, gs_FtpUser, gs_FtpPass, passive, gi_FtpTries,
                  gs_FtpErrors)) {
    std::fprintf(stderr, "ftpget: no connection: %s\n", zorn::Utf16ToUtf8(gs_FtpErrors).c_str());
    return 1;
  }

  // The maximum of the progress figures, as the installer asks it before a download (an
  // update learns it from its plan).
  double maximum =
      update_folder ? 0 : FtpTotalSize(u"", u"", u"", u"", folder, {name}, passive, false, &client) + 1;
  const auto start = Clock::now();
  // Starting from the same moment puts the first progress line at least 250 ms in, so the speed
  // below is never divided by zero.
  auto last_print = start;
  int64_t received = 0;
  client.OnWork = [&](WorkMode mode, int64_t bytes) {
    // Stored before the early return, since the closing summary needs the count even with --quiet
    // or between two printed lines.
    received = bytes;
    const auto now = Clock::now();
    if (quiet || now - last_print < std::chrono::milliseconds(250)) return;
    last_print = now;
    const double position = zorn::KeptBarPosition(static_cast<double>(bytes), 0, maximum);
    // The carriage return rewrites the same console line, and the trailing blanks cover the
    // remains of a slightly longer one. 5,000,000 bytes after 2 s show as 2.5 MB/s.
    std::fprintf(stderr, "\r%s  %.1f MB/s   ",
                 zorn::Utf16ToUtf8(zorn::TransferStatusText(mode, position, maximum)).c_str(),
                 static_cast<double>(bytes) / 1e6 / Seconds(now - start));
  };

  bool ok = false;
  if (update_folder) {
    try {
      ok = UpdateInstalled(client, folder, name, local, *update_folder, passive, maximum);
    } catch (const std::exception& e) {
      // The leading line break leaves the progress line standing; ok remains false, so the exit
      // code becomes 1.
      std::fprintf(stderr, "\nftpget: %s\n", e.what());
    }
  } else {
    ok = FtpFetchFile(u"", u"", u"", u"", folder, name, local, passive, true, &client);
  }
  // With --update this time includes planning and unpacking, so the speed printed is that of the
  // whole update rather than of the transfer alone.
  const double seconds = Seconds(Clock::now() - start);
  if (!quiet) std::fprintf(stderr, "\n");
  client.Disconnect();
  if (!ok) return 1;
  // The result goes to stdout while status and progress go to stderr, so a benchmark can capture
  // it separately. The 1e-9 stands in for a measured time of zero.
  std::printf("%lld bytes in %.3f s, %.1f MB/s\n", static_cast<long long>(received), seconds,
              static_cast<double>(received) / 1e6 / (seconds > 0 ? seconds : 1e-9));
  return 0;
}
