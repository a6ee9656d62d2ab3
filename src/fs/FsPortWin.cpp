// The Win32 side of the file-system port. Each folder of a walk is opened itself (not what a
// link on it points to) and held without sharing its deletion, so it cannot be renamed or
// swapped for a link while the task works below it; a link's owner is read from its security
// descriptor. The programs holding a file come from the Restart Manager (rstrtmgr.dll,
// delay-loaded: Windows Vista and later).
#include "sys/win.h"  // first: it brings in <windows.h>
#include "sys/token.h"

#include <aclapi.h>
#include <sddl.h>
#include <restartmanager.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "base/Error.h"
#include "fs/FsPort.h"
#include "fs/FsSystem.h"

namespace zorn::fs {
namespace {

using zorn::sys::U;
using zorn::sys::W;

// CreateDirectoryW takes at most 248 characters without the long-path form.
constexpr size_t kShortPathLimit = 247;

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// A path as the system calls take it: the long-path form when it is too long for the plain one.
std::wstring Call(std::u16string_view path) {
  if (path.size() <= kShortPathLimit || path.substr(0, 4) == u"\\\\?\\") return W(path);
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    return L"\\\\?\\UNC\\" + W(path.substr(2));
  }
  if (path.size() >= 3 && path[1] == u':' && IsSeparator(path[2])) return L"\\\\?\\" + W(path);
  return W(path);
}

bool Done(BOOL ok, uint32_t& error) {
  error = ok ? 0 : ::GetLastError();
  return ok != 0;
}

// Opens a folder itself, for listing (which keeps others from removing or renaming it while it
// is held); where that is refused, for its attributes only.
sys::unique_file OpenFolder(const std::wstring& path) {
  constexpr DWORD kFlags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
  sys::unique_file folder(::CreateFileW(path.c_str(),
                                        FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | READ_CONTROL,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        kFlags, nullptr));
  if (folder) return folder;
  const DWORD error = ::GetLastError();
  if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) return folder;
  folder.reset(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, kFlags, nullptr));
  if (!folder) ::SetLastError(error);
  return folder;
}

// Whether a folder opened itself is a link: a reparse point that stands for another name (a
// junction, symbolic link or mount point); other kinds (files kept in the cloud, deduplicated
// files) are data. Where the handle does not tell (Wine opens what a link points to), the
// folder's name does.
bool IsLink(HANDLE h, const std::wstring& path) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) &&
      (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return IsReparseTagNameSurrogate(tag.ReparseTag);
  }
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool OwnedByAdmins(HANDLE h) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                        nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  const bool admins = owner && (::IsWellKnownSid(owner, WinBuiltinAdministratorsSid) ||
                                ::IsWellKnownSid(owner, WinLocalSystemSid));
  ::LocalFree(descriptor);
  return admins;
}

// The user of this process's token when it runs elevated: the administrator who runs the
// installation (Wine makes every file that user's); empty otherwise.
const std::vector<BYTE>& ElevatedUserSid() {
  static const std::vector<BYTE> sid = [] {
    if (!LinkTrust::OfThisProcess().elevated) return std::vector<BYTE>();
    const sys::unique_handle token = sys::ThisProcessToken();
    return token ? sys::TokenUserSid(token.get()) : std::vector<BYTE>();
  }();
  return sid;
}

// Whether a SID is one of those that may change an administrators' folder: Administrators,
// SYSTEM, the installer service (TrustedInstaller), the creator-owner placeholder (whose
// entries give a file's owner, here an administrator, its rights), the administrator who
// runs this elevated installation, and a domain's Domain Admins and Enterprise Admins (the
// administrators of the PCs a domain manages, who keep the shares deployments start from).
bool IsAdminSid(PSID sid) {
  if (::IsWellKnownSid(sid, WinBuiltinAdministratorsSid) ||
      ::IsWellKnownSid(sid, WinLocalSystemSid) || ::IsWellKnownSid(sid, WinCreatorOwnerSid))
    return true;
  if (sys::SameSid(sid, ElevatedUserSid())) return true;
  const SID_IDENTIFIER_AUTHORITY* authority = ::GetSidIdentifierAuthority(sid);
  const SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  if (!authority || std::memcmp(authority, &nt, sizeof nt) != 0) return false;
  const DWORD count = *::GetSidSubAuthorityCount(sid);
  // S-1-5-21-<domain>-512 and -519.
  constexpr DWORD kDomainAdmins = 512, kEnterpriseAdmins = 519;
  if (count == 5 && *::GetSidSubAuthority(sid, 0) == SECURITY_NT_NON_UNIQUE &&
      (*::GetSidSubAuthority(sid, 4) == kDomainAdmins ||
       *::GetSidSubAuthority(sid, 4) == kEnterpriseAdmins))
    return true;
  // NT SERVICE\TrustedInstaller: S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464
  static const DWORD kTrustedInstaller[] = {80, 956008885, 3418522649, 1831038044, 1853292631,
                                            2271478464};
  if (count != std::size(kTrustedInstaller)) return false;
  for (DWORD i = 0; i < std::size(kTrustedInstaller); ++i) {
    if (*::GetSidSubAuthority(sid, i) != kTrustedInstaller[i]) return false;
  }
  return true;
}

// Whether an access list lets anyone but administrators write, create, delete or change
// rights in the folder or in what is made in it (the entries its new files inherit count).
bool OthersMayChange(const ACL* dacl) {
  if (!dacl) return true;  // no list: everybody may do everything
  constexpr ACCESS_MASK kChange = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                                  FILE_DELETE_CHILD | FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC |
                                  WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL | MAXIMUM_ALLOWED;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!::GetAce(const_cast<ACL*>(dacl), i, &ace)) return true;
    const auto* header = static_cast<const ACE_HEADER*>(ace);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;  // denials take nothing away here
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
    if ((allowed->Mask & kChange) == 0) continue;
    if (!IsAdminSid(const_cast<DWORD*>(&allowed->SidStart))) return true;
  }
  return false;
}

}  // namespace

std::optional<FolderSecurity> SecurityOf(std::u16string_view folder) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  std::wstring path = Call(folder);
  if (::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  if (::GetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                              nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
    return FolderSecurity{};  // there, but unreadable: not the administrators' alone
  FolderSecurity security;
  security.ownedByAdmins = owner && !::IsWellKnownSid(owner, WinCreatorOwnerSid) && IsAdminSid(owner);
  security.othersMayChange = OthersMayChange(dacl);
  ::LocalFree(descriptor);
  return security;
}

std::u16string SystemMessage(uint32_t error) { return U(sys::SystemMessage(error)); }

// Opened under its long form, as the tasks open names.
HeldFile::HeldFile(std::u16string_view path)
    : path_(path),
      file_(File::Open(U(Call(path)), Access::Read, Share::Read, Disposition::OpenExisting,
                       OpenAs::Transfer)) {
  if (!file_.IsOpen())
    throw Error(u"Cannot hold the file " + path_ + u" (" + SystemMessage(LastError()) + u")");
}

size_t HeldFile::Read(void* buffer, size_t size) {
  const int64_t read = file_.Read(buffer, static_cast<int64_t>(size));
  if (read < 0)
    throw Error(u"Cannot read the file " + path_ + u" (" + SystemMessage(LastError()) + u")");
  return static_cast<size_t>(read);
}

LinkTrust LinkTrust::OfThisProcess() {
  LinkTrust trust;
  HANDLE token = nullptr;
  if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
    const sys::unique_handle owned(token);
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    if (::GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size)) {
      trust.elevated = elevation.TokenIsElevated != 0;
      return trust;
    }
  }
  // Without elevation (Windows XP) an administrator always has the full rights.
  BYTE sid[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof sid;
  BOOL member = FALSE;
  trust.elevated = ::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &size) &&
                   ::CheckTokenMembership(nullptr, sid, &member) && member;
  return trust;
}

void FolderWalk::Close(intptr_t handle) { ::CloseHandle(reinterpret_cast<HANDLE>(handle)); }

Status FolderWalk::Walk(const std::u16string& root, const std::vector<std::u16string>& parts,
                        size_t below, bool make,
                        const std::function<void(const std::u16string&)>& made) {
  std::u16string path = root;
  for (size_t k = 0; k < chain_.size(); ++k) path += parts[k] + u'\\';
  for (size_t k = chain_.size(); k < parts.size(); ++k) {
    path += parts[k];
    const std::wstring call = Call(path);
    sys::unique_file folder = OpenFolder(call);
    bool created = false;
    if (!folder) {
      const DWORD error = ::GetLastError();
      if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
        return {Status::Kind::Failed, error, path};
      }
      if (!make) return {Status::Kind::Missing, 0, path};
      if (::CreateDirectoryW(call.c_str(), nullptr)) {
        created = true;
      } else if (::GetLastError() != ERROR_ALREADY_EXISTS) {
        return {Status::Kind::Failed, ::GetLastError(), path};
      }
      folder = OpenFolder(call);
      if (!folder) return {Status::Kind::Failed, ::GetLastError(), path};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(folder.get(), &info)) {
      return {Status::Kind::Failed, ::GetLastError(), path};
    }
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return {Status::Kind::Failed, ERROR_DIRECTORY, path};
    }
    if (IsLink(folder.get(), call) &&
        !Follows(path, k >= below, [&] { return OwnedByAdmins(folder.get()); })) {
      return {Status::Kind::Link, 0, path};
    }
    chain_.push_back({parts[k], reinterpret_cast<intptr_t>(folder.release())});
    if (created && made) made(path);
    path += u'\\';
  }
  return {};
}

std::optional<int64_t> FileSize(std::u16string_view path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(Call(path).c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return std::nullopt;
  }
  return static_cast<int64_t>((uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow);
}

bool Exists(std::u16string_view path) {
  return ::GetFileAttributesW(Call(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsLink(std::u16string_view path) {
  std::u16string name(path);
  while (name.size() > 3 && name.back() == u'\\') name.pop_back();
  const DWORD attributes = ::GetFileAttributesW(Call(name).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool InUse(std::u16string_view path) {
  // Replacing a file needs to delete it and, as long as it is a running program's image, to
  // write it: an open for both fails while another handle does not share its deletion and
  // while the file is mapped as an image. A read-only file refuses writing by itself.
  const std::wstring name = Call(path);
  const DWORD attributes = ::GetFileAttributesW(name.c_str());
  const DWORD access = DELETE | (attributes & FILE_ATTRIBUTE_READONLY ? 0 : GENERIC_WRITE);
  constexpr DWORD kAnySharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const sys::unique_file probe(::CreateFileW(name.c_str(), access, kAnySharing, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return !probe && system::IsInUse(::GetLastError());
}

std::u16string FoldedName(std::u16string_view name) {
  if (name.empty()) return {};
  std::wstring out(name.size(), L'\0');
  const int n = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE,
                                reinterpret_cast<LPCWSTR>(name.data()), static_cast<int>(name.size()),
                                out.data(), static_cast<int>(out.size()), nullptr, nullptr, 0);
  if (n <= 0) return std::u16string(name);
  out.resize(static_cast<size_t>(n));
  return U(out);
}

namespace system {

bool Rename(std::u16string_view from, std::u16string_view to, bool replace, uint32_t& error) {
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  return Done(::MoveFileExW(Call(from).c_str(), Call(to).c_str(), flags), error);
}

bool Remove(std::u16string_view path, uint32_t& error) {
  return Done(::DeleteFileW(Call(path).c_str()), error);
}

bool RemoveAtRestart(std::u16string_view path, uint32_t& error) {
  return Done(::MoveFileExW(Call(path).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT), error);
}

bool RenameAtRestart(std::u16string_view from, std::u16string_view to, uint32_t& error) {
  return Done(::MoveFileExW(Call(from).c_str(), Call(to).c_str(),
                            MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING),
              error);
}

bool IsInUse(uint32_t error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
         error == ERROR_ACCESS_DENIED || error == ERROR_USER_MAPPED_FILE;
}

bool IsMissing(uint32_t error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool MayDelete(std::u16string_view path, uint32_t& error) {
  const sys::unique_file file(::CreateFileW(
      Call(path).c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (file) return true;
  error = ::GetLastError();
  return IsMissing(error);
}

// Moves are made with write-through: their names are on the disk when they return.
void FlushFolder(std::u16string_view) {}

bool IsFile(std::u16string_view path) {
  const DWORD a = ::GetFileAttributesW(Call(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<std::u16string> FilesStartingWith(std::u16string_view folder,
                                              std::u16string_view prefix) {
  std::vector<std::u16string> names;
  std::u16string pattern(folder);
  if (!pattern.empty() && !IsSeparator(pattern.back())) pattern.push_back(u'\\');
  pattern.append(prefix);
  pattern.push_back(u'*');
  WIN32_FIND_DATAW found;
  const sys::unique_find search(::FindFirstFileExW(Call(pattern).c_str(), FindExInfoBasic, &found,
                                                  FindExSearchNameMatch, nullptr, 0));
  if (!search) return names;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(U(found.cFileName));
  } while (::FindNextFileW(search.get(), &found));
  return names;
}

std::u16string Holders(std::u16string_view path) {
  // Loaded from the system folder before the first call, so that a system without it (or a
  // copy of it beside the program) changes nothing.
  static const HMODULE manager =
      ::LoadLibraryExW(L"rstrtmgr.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!manager) return {};
  DWORD session = 0;
  WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
  if (::RmStartSession(&session, 0, key) != ERROR_SUCCESS) return {};
  const sys::scope_exit end([session] { ::RmEndSession(session); });
  const std::wstring name = W(path);
  LPCWSTR files[] = {name.c_str()};
  if (::RmRegisterResources(session, 1, files, 0, nullptr, 0, nullptr) != ERROR_SUCCESS) return {};
  std::vector<RM_PROCESS_INFO> processes;
  UINT needed = 0;
  UINT count = 0;
  DWORD reasons = 0;
  DWORD result = ::RmGetList(session, &needed, &count, nullptr, &reasons);
  for (int tries = 0; result == ERROR_MORE_DATA && tries < 3; ++tries) {
    processes.resize(needed);
    count = needed;
    result = ::RmGetList(session, &needed, &count, processes.data(), &reasons);
  }
  if (result != ERROR_SUCCESS) return {};
  std::u16string text;
  for (UINT k = 0; k < count && k < processes.size(); ++k) {
    if (!text.empty()) text += u", ";
    text += U(processes[k].strAppName) + u" (" +
            U(std::to_wstring(processes[k].Process.dwProcessId)) + u")";
  }
  return text;
}

uint32_t ProcessId() { return ::GetCurrentProcessId(); }

std::u16string_view SplitRoot(std::u16string_view folder, std::u16string& root) {
  root.clear();
  bool unc = false;
  if (folder.substr(0, 8) == u"\\\\?\\UNC\\") {
    folder.remove_prefix(8);
    unc = true;
  } else if (folder.substr(0, 4) == u"\\\\?\\") {
    folder.remove_prefix(4);
  } else if (folder.size() >= 2 && IsSeparator(folder[0]) && IsSeparator(folder[1])) {
    folder.remove_prefix(2);
    unc = true;
  }
  if (unc) {
    // "\\server\share\" is the root.
    size_t end = 0;
    for (int part = 0; part < 2 && end < folder.size(); ++part) {
      while (end < folder.size() && !IsSeparator(folder[end])) ++end;
      if (part == 0 && end < folder.size()) ++end;
    }
    root = u"\\\\" + std::u16string(folder.substr(0, end)) + u"\\";
    for (char16_t& c : root) {
      if (c == u'/') c = u'\\';
    }
    folder.remove_prefix(end);
  } else if (folder.size() >= 2 && folder[1] == u':') {
    root = std::u16string(folder.substr(0, 2)) + u"\\";
    folder.remove_prefix(2);
  } else if (!folder.empty() && IsSeparator(folder[0])) {
    root = u"\\";
  }
  return folder;
}

bool MakeProtectedFolder(std::u16string_view folder, uint32_t& error) {
  // Owner Administrators; Administrators and SYSTEM in full, for the folder and what it holds;
  // nothing inherited from above.
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(
          L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)", SDDL_REVISION_1, &descriptor, nullptr))
    return Done(FALSE, error);
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  const BOOL made = ::CreateDirectoryW(Call(folder).c_str(), &attributes);
  const bool done = Done(made, error);
  ::LocalFree(descriptor);
  return done;
}

bool SameName(std::u16string_view a, std::u16string_view b) {
  return ::CompareStringOrdinal(reinterpret_cast<LPCWCH>(a.data()), static_cast<int>(a.size()),
                                reinterpret_cast<LPCWCH>(b.data()), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

}  // namespace system
}  // namespace zorn::fs
