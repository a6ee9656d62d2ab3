// The installation record's folder, its file and the uninstall program's copy.
#include "run/InstallationRecordStore.h"

#include <shlobj.h>

#include <vector>

#include "base/Error.h"
#include "deploy/CommandLine.h"
#include "deploy/InstallLog.h"
#include "fs/FsPort.h"
#include "run/Places.h"
#include "settings/Deployment.h"
#include "sys/win.h"

namespace zorn::run {
namespace {

using sys::WP;

// Keeps a program's installation record, a copy of the running installer and its deployment file
// together in one folder, under the common or the local application data according to the scope.
// Saving makes the folder, writes the record and then copies the program beside it. Loading takes
// the record from the first scope that has one, and the result carries the folder that the removal
// later works on. New content is made beside its target and then put in place in one step, so a
// write that fails part-way leaves the earlier file as it was.
inline constexpr char16_t kRecordsFolder[] = u"Tamsel\\Uninstall\\";

std::u16string SpecialFolder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  if (FAILED(::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)))
    throw Error(u"the folder for the installation record is not known");
  return WithSeparator(sys::U(path));
}

std::u16string BaseOf(install::RecordScope scope) {
  return SpecialFolder(scope == install::RecordScope::Machine ? CSIDL_COMMON_APPDATA
                                                               : CSIDL_LOCAL_APPDATA);
}

std::u16string ThisProgram() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) throw Error(sys::U(sys::SystemMessage(::GetLastError())));
    // GetModuleFileNameW answers the full buffer size when the path was cut off, so only a smaller
    // number is a whole path. The buffer starts at 260 characters and doubles to 520, 1040 and so
    // on until the path fits.
    if (n < path.size()) return sys::U(path.substr(0, n));
    path.resize(path.size() * 2);
  }
}

// Replaces `target` with `written` in one step; `written` goes on failure.
void PutInPlace(const std::u16string& written, const std::u16string& target) {
  const fs::Replacement replaced = fs::ReplaceInOneStep(written, target, false);
  if (!replaced) {
    fs::RemoveFile(written);
    throw Error(replaced.Text());
  }
}

// The bytes go to a new file beside `path`, whose name comes back in `written`; only a complete
// file is put in place.
void WriteWhole(const std::u16string& path, const std::string& bytes) {
  std::u16string written;
  const fs::Status status = fs::WriteNewBeside(path, bytes, written);
  if (!status) throw Error(fs::SystemMessage(status.error) + u": " + status.path);
  PutInPlace(written, path);
}

std::string ReadWhole(const std::u16string& path) {
  sys::unique_file file(::CreateFileW(WP(path), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) throw Error(sys::U(sys::SystemMessage(::GetLastError())) + u": " + path);
  std::string bytes;
  char buffer[64 * 1024];
  DWORD n = 0;
  while (::ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
  return bytes;
}

// Copies `from` over `to` (made beside it first, then put in place in one step).
void CopyInPlace(const std::u16string& from, const std::u16string& to) {
  const std::u16string written = fs::OwnName(to);
  // TRUE makes the copy fail if a file with the temporary name already exists, instead of
  // overwriting it.
  if (!::CopyFileW(WP(from), WP(written), TRUE))
    throw Error(sys::U(sys::SystemMessage(::GetLastError())) + u": " + to);
  PutInPlace(written, to);
}

std::u16string FolderOfPath(const std::u16string& path) {
  // Keeps the trailing backslash, so a file name can be appended directly. Without any backslash,
  // npos + 1 wraps to 0 and the result is empty.
  return path.substr(0, path.find_last_of(u'\\') + 1);
}

}  // namespace

std::u16string RecordFolder(int program, install::RecordScope scope) {
  return BaseOf(scope) + kRecordsFolder + deploy::ProgramNameOf(program) + u"\\";
}

std::u16string SaveInstallationRecord(const InstallationRecord& record,
                                      install::RecordScope scope) {
  const std::u16string folder = RecordFolder(record.program, scope);
  if (scope == install::RecordScope::Machine) {
    // Ordinary users may create files under the common application data by default, so the folder
    // is restricted before the record and the program are written into it.
    if (const fs::Status made = fs::MakeAdminOnlyFolder(BaseOf(scope), folder); !made)
      throw Error(made.Text());
  } else {
    fs::MakeFolders(folder);
  }
  WriteWhole(folder + kRecordFile, FormatInstallationRecord(record));
  const std::u16string uninstaller = folder + kUninstallProgram;
  const std::u16string self = ThisProgram();
  // When the running program is the kept copy, it and the deployment file beside it are already in
  // place, and copying would mean replacing the running file with itself.
  if (!SameFolder(self, uninstaller)) {  // an update started from the uninstall program itself
    CopyInPlace(self, uninstaller);
    // The deployment file goes with it: a repair started from the programs list reaches the
    // same customer service and file server, and checks the release with the same key.
    const std::u16string deployment = FolderOfPath(self) + settings::kDeploymentFileName;
    const std::u16string kept = folder + settings::kDeploymentFileName;
    // Without a deployment file beside this installer, one kept from an earlier run is removed, so
    // that the uninstall program does not go on using old settings.
    if (fs::FileSize(deployment))
      CopyInPlace(deployment, kept);
    else
      fs::RemoveFile(kept);
  }
  return uninstaller;
}

std::optional<FoundRecord> LoadInstallationRecord(int program) {
  const bool elevated = install::RecordScopeOfThisProcess() == install::RecordScope::Machine;
  std::vector<install::RecordScope> scopes{install::RecordScope::User};
  // The machine's scope goes in front and so wins when both have a record; a process that is not
  // elevated looks only at the user's.
  if (elevated) scopes.insert(scopes.begin(), install::RecordScope::Machine);
  for (const install::RecordScope scope : scopes) {
    const std::u16string folder = RecordFolder(program, scope);
    const std::u16string path = folder + kRecordFile;
    if (!fs::FileSize(path)) continue;
    std::u16string error;
    std::optional<InstallationRecord> record = ParseInstallationRecord(ReadWhole(path), error);
    // A damaged record ends the search with an error; the next scope is not tried in its place.
    if (!record) throw Error(u"the installation record " + path + u" is damaged: " + error);
    // The folder was chosen by program, so a record naming another one is out of place, and its
    // paths would belong to that other installation.
    if (record->program != program)
      throw Error(u"the installation record " + path + u" is another program's");
    return FoundRecord{std::move(*record), scope, folder};
  }
  return std::nullopt;
}

// Each file is tried even if an earlier one could not be removed. RemoveDirectoryW takes only an
// empty folder, so the folder stays while a file in it waits for the restart.
void RemoveInstallationRecord(const FoundRecord& found) {
  for (const char16_t* name : {kRecordFile, kUninstallProgram, settings::kDeploymentFileName}) {
    const std::u16string path = found.folder + name;
    if (!fs::Exists(path)) continue;
    bool atRestart = false;
    if (const fs::Status removed = fs::RemoveFileInUse(path, atRestart); !removed)
      deploy::LogStep(u"not removed: " + removed.Text());
    else if (atRestart)
      deploy::LogStep(u"removed at the next restart: " + path);
  }
  ::RemoveDirectoryW(WP(found.folder));
}

}  // namespace zorn::run
