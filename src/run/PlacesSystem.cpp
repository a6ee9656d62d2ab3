// Drive kinds, a folder's writability and the system's folders, as Windows reports them.
#include "run/PlacesSystem.h"

#include <shlobj.h>

#include "base/utf.h"
#include "sys/win.h"

namespace zorn::run {
namespace {

// Fills PlaceFacts with answers from Windows. The drive kind, the write test and the permission
// check are callbacks that ask the system anew at each call, whereas elevation and the two folders
// are read once, when SystemPlaceFacts runs. The system root has to be found before the
// program-data folder, whose fallback is built on it.
DriveKind KindOf(const std::u16string& path) {
  if (path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\') return DriveKind::Network;
  if (path.size() < 2 || path[1] != u':') return DriveKind::Unknown;
  // GetDriveTypeW needs the trailing backslash, so "D:\setup\" is asked about as "D:\".
  const std::u16string root = path.substr(0, 2) + u"\\";
  switch (::GetDriveTypeW(sys::WP(root))) {
    case DRIVE_FIXED:
    case DRIVE_RAMDISK: {
      DWORD flags = 0;
      // A fixed disk can be mounted read-only, which the drive type does not show. If the volume
      // cannot be queried, it still counts as a local fixed drive.
      if (::GetVolumeInformationW(sys::WP(root), nullptr, 0, nullptr, nullptr, &flags, nullptr,
                                  0) &&
          (flags & FILE_READ_ONLY_VOLUME))
        return DriveKind::ReadOnly;
      return DriveKind::LocalFixed;
    }
    case DRIVE_REMOTE:
      return DriveKind::Network;
    case DRIVE_REMOVABLE:
      return DriveKind::Removable;
    case DRIVE_CDROM:
      return DriveKind::ReadOnly;
    default:
      return DriveKind::Unknown;
  }
}

// A file made and removed at once (deleted when its handle closes).
bool CanWriteIn(const std::u16string& folder) {
  const std::u16string probe =
      WithSeparator(folder) + u"~zorn_write_test_" + U16(std::to_string(::GetCurrentProcessId()));
  // CREATE_NEW fails on an existing name, so no file already there is overwritten, and the process
  // id keeps two simultaneous runs from colliding. The probe disappears when `file` is destroyed
  // on return.
  sys::unique_file file(::CreateFileW(sys::WP(probe), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                                      nullptr));
  return static_cast<bool>(file);
}

std::u16string SystemRoot() {
  wchar_t windows[MAX_PATH] = {};
  const UINT n = ::GetSystemWindowsDirectoryW(windows, MAX_PATH);
  // The call returns 0 on failure and the needed size when the buffer is too short, hence both
  // bounds. "C:\Windows" gives 10, and its first two characters become "C:\".
  if (n >= 2 && n < MAX_PATH && windows[1] == L':') return sys::U(std::wstring(windows, 2)) + u"\\";
  return u"C:\\";
}

std::u16string CommonData(const std::u16string& systemRoot) {
  wchar_t path[MAX_PATH] = {};
  // The shell returns the path without a closing backslash, which WithSeparator adds.
  if (SUCCEEDED(
          ::SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path)))
    return WithSeparator(sys::U(path));
  return systemRoot + u"ProgramData\\";
}

}  // namespace

PlaceFacts SystemPlaceFacts() {
  PlaceFacts facts;
  facts.driveKind = KindOf;
  facts.writable = CanWriteIn;
  facts.elevated = fs::LinkTrust::OfThisProcess().elevated;
  facts.adminsOnly = [](const std::u16string& folder) {
#ifdef ZORN_TEST_HOOKS
    // A test names a folder that others may change, as Wine's file security cannot say.
    wchar_t others[MAX_PATH] = {};
    const DWORD n = ::GetEnvironmentVariableW(L"ZORN_TEST_OTHERS_MAY_CHANGE", others, MAX_PATH);
    // Only the first n characters are compared, so that files and folders below the named one are
    // covered too.
    if (n > 0 && n < MAX_PATH && folder.size() >= n &&
        SameFolder(folder.substr(0, n), sys::U(std::wstring(others, n))))
      return false;
#endif
    const auto security = fs::SecurityOf(folder);
    // When the security cannot be read, the answer is no.
    return security && security->AdminsOnly();
  };
  facts.systemRoot = SystemRoot();
  facts.commonData = CommonData(facts.systemRoot);
  return facts;
}

}  // namespace zorn::run
