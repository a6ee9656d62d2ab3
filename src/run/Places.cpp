// The choice of the install root and the work folder.
#include "run/Places.h"

#include "base/Error.h"

namespace zorn::run {
namespace {

// Picks each place by trying the installer's own drive or folder first and falling back to the
// machine's, with drive kinds, writability and permissions asked through the callbacks in
// PlaceFacts. PrepareWorkFolder takes its answer from ChooseWorkFolder and creates a folder only
// when an elevated run ends up in the common one. The chosen folders end with a separator, so a
// file name can be appended directly.
bool IsLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

char16_t Upper(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - u'a' + u'A');
  return c;
}

// "D:\" for a path on drive D; empty for anything else (a share, a relative path).
std::u16string DriveRootOf(std::u16string_view path) {
  // "d:\setup\" gives "D:\", while "\\server\share\" fails the letter test and gives an empty
  // string.
  if (path.size() >= 2 && IsLetter(path[0]) && path[1] == u':')
    return std::u16string{Upper(path[0]), u':', u'\\'};
  return {};
}

}  // namespace

std::u16string WithSeparator(std::u16string folder) {
  // A closing "/" counts as a separator too, so "C:/a/" is returned unchanged rather than as
  // "C:/a/\".
  if (!folder.empty() && folder.back() != u'\\' && folder.back() != u'/') folder += u'\\';
  return folder;
}

std::u16string ChooseInstallRoot(const std::u16string& exeDir, const std::u16string& given,
                                 const PlaceFacts& facts) {
  // A given root wins without any look at its drive kind.
  if (!given.empty()) return WithSeparator(given);
  const std::u16string own = DriveRootOf(exeDir);
  if (!own.empty() && facts.driveKind(own) == DriveKind::LocalFixed) return own;
  return WithSeparator(facts.systemRoot);
}

std::u16string ChooseWorkFolder(const std::u16string& exeDir, const std::u16string& sourceDir,
                                const PlaceFacts& facts) {
  const std::u16string own = WithSeparator(exeDir);
  // The order matters: the write test may create a file, so it runs only after the drive and the
  // source folder have passed. An elevated run with no adminsOnly callback gets the common folder,
  // since calling an empty std::function would throw.
  const bool usable = !DriveRootOf(own).empty() && facts.driveKind(own) == DriveKind::LocalFixed &&
                      !(!sourceDir.empty() && SameFolder(own, sourceDir)) && facts.writable(own) &&
                      (!facts.elevated || (facts.adminsOnly && facts.adminsOnly(own)));
  if (usable) return own;
  return WithSeparator(facts.commonData) + kCommonWorkFolder;
}

std::u16string PrepareWorkFolder(const std::u16string& exeDir, const std::u16string& sourceDir,
                                 const PlaceFacts& facts, const fs::SecurityAnswer& security) {
  const std::u16string work = ChooseWorkFolder(exeDir, sourceDir, facts);
  const std::u16string common = WithSeparator(facts.commonData);
  // An elevated run's own folder has already passed adminsOnly, so only the common folder needs
  // making ready here.
  if (facts.elevated && SameFolder(work, common + kCommonWorkFolder)) {
    const fs::Status made = fs::MakeAdminOnlyFolder(common, work, security);
    if (!made) throw Error(made.Text());
  }
  return work;
}

std::u16string DeploymentFileRefusal(const std::u16string& file, const PlaceFacts& facts) {
  if (!facts.elevated) return {};
  // For "C:\setup\a.ini" the scan stops at 9, which leaves "C:\setup\" with its separator; a bare
  // file name leaves an empty folder.
  size_t name = file.size();  // Windows paths, "\\" or "/", in either build
  while (name > 0 && file[name - 1] != u'\\' && file[name - 1] != u'/') --name;
  const std::u16string folder = file.substr(0, name);
  // Both are asked because a file can carry looser permissions than its folder. Without a callback
  // to ask, the answer is a refusal.
  if (facts.adminsOnly && facts.adminsOnly(folder) && facts.adminsOnly(file)) return {};
  return u"the deployment file " + file +
         u" is not read: others than administrators may change it or its folder, and a run "
         u"with administrator rights takes the services and the release key only from a "
         u"place that administrators alone may change";
}

bool SameFolder(std::u16string_view a, std::u16string_view b) {
  // Makes "C:\" and "C:" equal, and must come before the size comparison.
  auto trimmed = [](std::u16string_view s) {
    while (!s.empty() && (s.back() == u'\\' || s.back() == u'/')) s.remove_suffix(1);
    return s;
  };
  a = trimmed(a);
  b = trimmed(b);
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Only a to z are folded, so names that differ in the case of an accented letter count as
    // different folders.
    const char16_t x = a[i] == u'/' ? u'\\' : Upper(a[i]);
    const char16_t y = b[i] == u'/' ? u'\\' : Upper(b[i]);
    if (x != y) return false;
  }
  return true;
}

}  // namespace zorn::run
