// Volumes, drives and full paths on the Win32 side of the file-system port.
#include "sys/win.h"  // first: it brings in <windows.h>

#include <cwctype>

#include "fs/FsFile.h"

namespace zorn::fs {
namespace {

using sys::U;
using sys::W;

// Answers volume, drive and path questions through Win32 calls. RootOf cuts a path down to its
// drive root for ClassifyDrive and MediumPresent, which take a path without a drive letter as
// fixed and present. VolumeOf finds an existing folder first and then queries the root of its
// volume. DriveFolder and ExpandUNC both rely on FullPathName.
std::wstring RootOf(std::u16string_view path) {
  if (path.substr(0, 4) == u"\\\\?\\") path.remove_prefix(4);
  if (path.size() >= 2 && path[1] == u':') return W(path.substr(0, 2)) + L"\\";
  return {};
}

}  // namespace

bool VolumeOf(std::u16string_view folder, VolumeSpace& volume) {
  std::u16string p(folder);
  while (!p.empty() && !DirectoryExists(p)) {
    while (!p.empty() && (p.back() == u'\\' || p.back() == u'/')) p.pop_back();
    const size_t cut = p.find_last_of(u"\\/");
    if (cut == std::u16string::npos || cut < 3) return false;
    p.erase(cut + 1);
  }
  if (p.empty()) return false;
  // The volume's root (a mounted folder for a volume mounted in a folder); a drive's root
  // when the system cannot tell for a long path.
  if (p.starts_with(u"\\\\?\\")) p.erase(0, 4);
  // The two extra characters leave room for a closing backslash and the terminator.
  std::wstring root(p.size() + 2, L'\0');
  if (::GetVolumePathNameW(W(p).c_str(), root.data(), static_cast<DWORD>(root.size()))) {
    // The buffer is longer than the answer, so the unused zeros are cut before root becomes the
    // volume's id.
    root.resize(std::wcslen(root.c_str()));
  } else if (p.size() >= 3 && p[1] == u':') {
    root = W(p.substr(0, 2)) + L"\\";
  } else {
    return false;
  }
  ULARGE_INTEGER available;
  DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
  // This figure is what the calling user may use, which a quota can make smaller than the free
  // space of the disk.
  if (!::GetDiskFreeSpaceExW(root.c_str(), &available, nullptr, nullptr)) return false;
  volume.id = U(root);
  volume.freeBytes = available.QuadPart;
  // 8 sectors of 512 bytes give 4096. Unlike the free space, a missing cluster size does not fail
  // the call: 4096 stands in, so the result is not zero.
  volume.clusterSize =
      ::GetDiskFreeSpaceW(root.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters,
                          &clusters) && sectorsPerCluster && bytesPerSector
          ? uint64_t{sectorsPerCluster} * bytesPerSector
          : 4096;
  return true;
}

std::u16string CurrentFolder() {
  std::wstring buf(MAX_PATH, L'\0');
  DWORD n = ::GetCurrentDirectoryW(static_cast<DWORD>(buf.size()), buf.data());
  // When the buffer is too short the call returns the size needed with the terminator; on success
  // it returns the length without it. Hence a result that reaches the buffer's size means a second
  // try.
  if (n >= buf.size()) {
    buf.resize(n);
    n = ::GetCurrentDirectoryW(static_cast<DWORD>(buf.size()), buf.data());
  }
  buf.resize(n);
  if (buf.empty() || buf.back() != L'\\') buf.push_back(L'\\');
  return U(buf);
}

std::u16string FullPathName(std::u16string_view name) {
  const std::wstring in = W(name);
  // With no buffer the call returns the size including the terminator. The second call returns the
  // length without it, so the resize below drops the terminator.
  DWORD n = ::GetFullPathNameW(in.c_str(), 0, nullptr, nullptr);
  // A name the system cannot resolve comes back as it was given.
  if (n == 0) return std::u16string(name);
  std::wstring out(n, L'\0');
  n = ::GetFullPathNameW(in.c_str(), n, out.data(), nullptr);
  out.resize(n);
  return U(out);
}

std::u16string DriveFolder(char16_t letter) {
  if (!((letter >= u'A' && letter <= u'Z') || (letter >= u'a' && letter <= u'z'))) return {};
  const std::wstring root{static_cast<wchar_t>(letter), L':', L'\\'};
  if (::GetDriveTypeW(root.c_str()) == DRIVE_NO_ROOT_DIR) return {};
  // The dot makes the path relative to the drive's own current folder; "D:\" alone would give the
  // root.
  std::u16string folder = FullPathName(std::u16string{letter, u':', u'.', u'\\'});
  if (folder.empty() || folder.back() != u'\\') folder.push_back(u'\\');
  return folder;
}

std::u16string ExpandUNC(std::u16string_view path) { return FullPathName(path); }

DriveKind ClassifyDrive(std::u16string_view path) {
  const std::wstring root = RootOf(path);
  if (root.empty()) return DriveKind::Fixed;
  switch (::GetDriveTypeW(root.c_str())) {
    case DRIVE_REMOVABLE: {
      // Of the removable drives only A and B count as floppies; a memory stick is reported as
      // fixed.
      const wchar_t l = static_cast<wchar_t>(towupper(root[0]));
      return (l == L'A' || l == L'B') ? DriveKind::Floppy : DriveKind::Fixed;
    }
    case DRIVE_CDROM: return DriveKind::CD;
    case DRIVE_REMOTE: return DriveKind::Network;
    default: return DriveKind::Fixed;
  }
}

bool MediumPresent(std::u16string_view path) {
  const std::wstring root = RootOf(path);
  if (root.empty()) return true;
  // Keeps the system from showing its own box when the drive is empty. The mode belongs to the
  // process, so the old one is put back below.
  const UINT old = ::SetErrorMode(SEM_FAILCRITICALERRORS);
  const BOOL ok =
      ::GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0);
  // Read before the error mode is restored, since that call may change the last error.
  const DWORD err = ::GetLastError();
  ::SetErrorMode(old);
  // Only a drive that is not ready counts as empty; a disk that fails for another reason, such as
  // an unknown format, is still present.
  return ok || err != ERROR_NOT_READY;
}

}  // namespace zorn::fs
