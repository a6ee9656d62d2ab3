// A shell link (".lnk") made through the shell's link object and saved in a special folder.
#include "run/ShellLink.h"

#include <shlobj.h>

#include "base/Error.h"

namespace zorn::run {
namespace {

// The folder part of a path, ending with its separator ("C:\a\b.exe" -> "C:\a\").
std::u16string FolderWithSeparator(const std::u16string& path) {
  const size_t last = path.find_last_of(u"\\:");
  return last == std::u16string::npos ? std::u16string() : path.substr(0, last + 1);
}

void ThrowOnFailure(HRESULT result) {
  if (FAILED(result)) throw zorn::Error(zorn::sys::U(zorn::sys::OleErrorMessage(result)));
}

// The file-system path of a special folder; empty when it has none.
std::u16string SpecialFolderPath(HWND owner, int csidl) {
  zorn::sys::unique_pidl items;
  if (FAILED(::SHGetSpecialFolderLocation(owner, csidl, items.put())) || !items) return {};
  wchar_t path[MAX_PATH] = {};
  if (!::SHGetPathFromIDListW(items.get(), path)) return {};
  return zorn::sys::U(path);
}

}  // namespace

bool CreateShellLink(HWND owner, TShellLinkParams& params) {
  using zorn::sys::WP;
  zorn::sys::com_ptr<IShellLinkW> link;
  ThrowOnFailure(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                    link.put_void()));
  zorn::sys::com_ptr<IPersistFile> file;
  ThrowOnFailure(link->QueryInterface(IID_IPersistFile, file.put_void()));

  link->SetArguments(WP(params.Arguments));
  link->SetDescription(WP(params.Description));
  link->SetIconLocation(WP(params.IconLocation), params.IconIndex);
  link->SetShowCmd(params.ShowCommand);
  link->SetPath(WP(params.TargetFileName));
  if (params.WorkingDir.empty()) params.WorkingDir = FolderWithSeparator(params.TargetFileName);
  link->SetWorkingDirectory(WP(params.WorkingDir));

  const std::u16string fileName = params.LinkName + u".lnk";
  if (!params.UseSpecialFolder) return false;  // links are only ever saved in a special folder
  const std::u16string folder = SpecialFolderPath(owner, params.SpecialFolder);
  // Without the folder's path the link would land relative to the current drive.
  if (folder.empty()) return false;
  const std::u16string path = folder + params.LinkPath + fileName;
  return SUCCEEDED(file->Save(WP(path), TRUE));
}

std::u16string ShellLinkTarget(const std::u16string& linkPath) {
  using zorn::sys::WP;
  zorn::sys::com_ptr<IShellLinkW> link;
  if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                link.put_void())))
    return {};
  zorn::sys::com_ptr<IPersistFile> file;
  if (FAILED(link->QueryInterface(IID_IPersistFile, file.put_void())) ||
      FAILED(file->Load(WP(linkPath), STGM_READ)))
    return {};
  wchar_t target[MAX_PATH] = {};
  if (FAILED(link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH))) return {};
  return zorn::sys::U(target);
}

std::u16string DesktopLinkPath(LinkFolder folder, const std::u16string& linkName) {
  const int special =
      folder == LinkFolder::AllUsers ? CSIDL_COMMON_DESKTOPDIRECTORY : CSIDL_DESKTOP;
  const std::u16string desktop = SpecialFolderPath(nullptr, special);
  return desktop.empty() ? desktop : desktop + u"\\" + linkName + u".lnk";
}

}  // namespace zorn::run
