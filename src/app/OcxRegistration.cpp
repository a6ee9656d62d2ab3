// Registration of every ActiveX control (".ocx") in a folder tree through the control's
// own DllRegisterServer, depth first in the file system's listing order.
#include <cwctype>

#include "app/CM_Installer10.h"
#include "base/Error.h"
#include "deploy/InstallLog.h"

namespace {

using zorn::sys::U;

bool HasOcxExtension(const std::u16string& name) {
  const size_t dot = name.rfind(u'.');
  if (dot == std::u16string::npos) return false;
  std::u16string extension = name.substr(dot);
  for (char16_t& c : extension) c = static_cast<char16_t>(std::towupper(c));
  return extension == u".OCX";
}

// A junction or symbolic link: the walk neither follows nor loads it, so a link that leads
// out of the tree (or back into it) is left alone.
bool IsLink(const WIN32_FIND_DATAW& entry) {
  return (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool IsFolder(const WIN32_FIND_DATAW& entry) {
  return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Loads the control with its own folder first on the search path for its dependencies,
// without the system's boxes about files that cannot be opened, and calls its
// DllRegisterServer. The library is unloaded on every path.
void RegisterControl(const std::u16string& path) {
  zorn::sys::unique_hmodule library;
  {
    zorn::sys::error_mode_scope quiet(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    library.reset(::LoadLibraryExW(zorn::sys::WP(path), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
  }
  if (!library) {
    throw zorn::Error(U(zorn::sys::SystemMessage(::GetLastError())) + u": " + path);
  }
  using RegisterServer = HRESULT(STDAPICALLTYPE*)();
  auto registerServer = reinterpret_cast<RegisterServer>(
      reinterpret_cast<void*>(::GetProcAddress(library.get(), "DllRegisterServer")));
  if (!registerServer) throw zorn::Error(U(zorn::sys::SystemMessage(::GetLastError())));
  const HRESULT result = registerServer();
  if (FAILED(result)) throw zorn::Error(U(zorn::sys::OleErrorMessage(result)));
}

}  // namespace

void TCMInstaller::RegisterOcxFiles(const std::u16string& folder) {
  WIN32_FIND_DATAW entry{};
  zorn::sys::unique_find listing(::FindFirstFileW(zorn::sys::WP(folder + u"*.*"), &entry));
  if (!listing) return;
  do {
    const std::u16string name = U(entry.cFileName);
    if (IsLink(entry)) continue;
    if (IsFolder(entry)) {
      if (!name.starts_with(u'.')) RegisterOcxFiles(folder + name + u"\\");
    } else if (HasOcxExtension(name)) {
      try {
        RegisterControl(folder + name);
        zorn::deploy::LogStep(u"control registered: " + folder + name);
      } catch (const zorn::Error& e) {
        zorn::deploy::LogStep(u"control refused: " + folder + name + u": " + e.Message());
        throw;
      }
    }
  } while (::FindNextFileW(listing.get(), &entry));
}
