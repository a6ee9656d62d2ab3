// Where a run puts things: the drive root the program is installed under, and the work folder
// its downloads and copies go to. Started from a share (as start-up scripts do) or from a
// removable or read-only medium, neither may be the installer's own place: every PC would
// write into the share, and a read-only medium fails every PC. Portable: the system's facts
// come in through PlaceFacts (run/PlacesSystem.h gives the system's own).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "fs/FsPort.h"

namespace zorn::run {

enum class DriveKind { LocalFixed, Network, Removable, ReadOnly, Unknown };

struct PlaceFacts {
  // The kind of the drive a path lies on ("\\server\share\..." is a network drive).
  std::function<DriveKind(const std::u16string& path)> driveKind;
  // Whether a file can be made and removed in the folder.
  std::function<bool(const std::u16string& folder)> writable;
  // An elevated run's downloads are unpacked and registered with an administrator's rights:
  // its work folder must be one that only administrators may change (its security, not a
  // write probe, tells).
  bool elevated = false;
  std::function<bool(const std::u16string& folder)> adminsOnly;
  std::u16string systemRoot;  // the system drive's root, "C:\"
  std::u16string commonData;  // the machine's program-data folder, "C:\ProgramData\"
};

// The work folder used when the installer's own folder cannot be: under commonData.
inline constexpr char16_t kCommonWorkFolder[] = u"Tamsel\\Setup\\";

// The drive root of the installation: `given` (a /ROOT value) when not empty; otherwise the
// installer's drive when it is a local fixed drive; otherwise the system drive.
std::u16string ChooseInstallRoot(const std::u16string& exeDir, const std::u16string& given,
                                 const PlaceFacts& facts);

// The work folder: the installer's own folder when it is on a local fixed drive, writable
// (elevated: only administrators may change it), and not the source folder; otherwise
// commonData + kCommonWorkFolder. Ends with "\".
std::u16string ChooseWorkFolder(const std::u16string& exeDir, const std::u16string& sourceDir,
                                const PlaceFacts& facts);

// ChooseWorkFolder, with the machine's folder made ready for an elevated run: made for
// administrators only, and made anew when another owner made it or others may change it
// (fs::MakeAdminOnlyFolder, `security` answering for a test). Throws zorn::Error when it
// cannot be.
std::u16string PrepareWorkFolder(const std::u16string& exeDir, const std::u16string& sourceDir,
                                 const PlaceFacts& facts, const fs::SecurityAnswer& security = {});

// Whether the run may read the deployment file beside the installer (`file`, which exists): it
// names the services the run trusts and the release key its downloads are checked against.
// An elevated run reads it only when administrators alone may change the file and its folder
// (their security tells); empty when it may, otherwise why it may not, for the log.
std::u16string DeploymentFileRefusal(const std::u16string& file, const PlaceFacts& facts);

// "C:\a" -> "C:\a\"; "" stays "".
std::u16string WithSeparator(std::u16string folder);

// Whether two folders name the same place (the letter case of A to Z, the kind of separator
// and a trailing separator do not count).
bool SameFolder(std::u16string_view a, std::u16string_view b);

}  // namespace zorn::run
