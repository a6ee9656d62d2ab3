// The record of one installation: what the run brought and where, so that an uninstall can
// take away exactly that and nothing else. It lives beside the uninstall program's copy of the
// installer (run/InstallationRecordStore.h), never in the program's folder. Portable: the
// text format and its reader; a damaged record is refused whole.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zip/ZXDigest.h"

namespace zorn::run {

// One file an archive wrote: its full path and the size and SHA-256 of what was written.
struct RecordedFile {
  std::u16string path;
  zip::TZXContent content;
  bool operator==(const RecordedFile&) const = default;
};

struct InstallationRecord {
  int program = -1;             // 0 ERP .. 4 ETS
  std::u16string programDir;    // "C:\zorn_ERP10\" (with its separator)
  std::u16string modulesDir;    // where the controls' libraries are looked for
  std::u16string configFile;    // the configuration file the run wrote its keys into
  std::u16string link;          // the desktop link's full path, or empty
  std::u16string linkTarget;    // the updater the link starts
  std::vector<RecordedFile> files;
  std::vector<std::u16string> controls;  // registered, in the order they were registered
  bool operator==(const InstallationRecord&) const = default;
};

// The record as UTF-8 text: a first line naming the format and its version, then one line per
// item, its fields separated by tabs (a Windows path holds neither a tab nor a line break):
//   Tamsel installation record 1
//   program<TAB>ERP
//   folder<TAB>C:\zorn_ERP10\ (with its separator)
//   modules<TAB>C:\zorn_ERP10\Modules\ (with its separator)
//   config<TAB>C:\zorn_ERP10\zorn_Update.ini
//   link<TAB><link path><TAB><updater>
//   file<TAB><size><TAB><64 hex digits of SHA-256><TAB><path>
//   control<TAB><path>
std::string FormatInstallationRecord(const InstallationRecord& record);

// The record read back; nullopt with `error` naming the first fault (its line) for a text that
// is not a whole record: another first line, an unknown item, a field missing or malformed, a
// path that is not a full one, no program or folder, a control that is not a recorded file.
std::optional<InstallationRecord> ParseInstallationRecord(std::string_view text,
                                                          std::u16string& error);

inline constexpr char kInstallationRecordHeader[] = "Tamsel installation record 1";

// What the record of an update keeps of the earlier record: each file it does not list (a
// file a newer release no longer brings stays installed) that is still as the earlier record
// has it (`now`: its size and digest today, nullopt when it is gone or unreadable), with its
// control when the earlier record lists one, so that a removal still takes them. A file
// changed since is the user's now and is not carried. Paths compare in any ASCII letter case.
using ContentNow = std::function<std::optional<zip::TZXContent>(const std::u16string& path)>;
void CarryOverUnchangedFiles(const InstallationRecord& earlier, InstallationRecord& record,
                             const ContentNow& now);

}  // namespace zorn::run
