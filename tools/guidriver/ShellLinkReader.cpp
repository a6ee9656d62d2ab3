// The link's settings as the shell's link object reports them after loading the file.
#include "ShellLinkReader.h"

#include <iterator>

#include "base/Error.h"
#include "sys/win.h"

namespace {

void Check(HRESULT result, const char16_t* step) {
  if (FAILED(result))
    throw zorn::Error(std::u16string(step) + u": " + zorn::sys::U(zorn::sys::OleErrorMessage(result)));
}

// Reads one text of the link through a getter that fills a buffer.
template <typename Getter>
std::u16string Text(Getter get) {
  wchar_t buffer[1024] = {};
  get(buffer, static_cast<int>(std::size(buffer)));
  return zorn::sys::U(buffer);
}

}  // namespace

ShellLinkContents ReadShellLink(const std::u16string& path) {
  zorn::sys::com_ptr<IShellLinkW> link;
  Check(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                           link.put_void()),
        u"creating the link object");
  zorn::sys::com_ptr<IPersistFile> file;
  Check(link->QueryInterface(IID_IPersistFile, file.put_void()), u"IPersistFile");
  Check(file->Load(zorn::sys::WP(path), STGM_READ), u"loading the link");

  ShellLinkContents contents;
  contents.target = Text([&](wchar_t* b, int n) { link->GetPath(b, n, nullptr, SLGP_RAWPATH); });
  contents.arguments = Text([&](wchar_t* b, int n) { link->GetArguments(b, n); });
  contents.workingDir = Text([&](wchar_t* b, int n) { link->GetWorkingDirectory(b, n); });
  contents.description = Text([&](wchar_t* b, int n) { link->GetDescription(b, n); });
  contents.iconLocation =
      Text([&](wchar_t* b, int n) { link->GetIconLocation(b, n, &contents.iconIndex); });
  link->GetShowCmd(&contents.showCommand);
  WORD hotKey = 0;
  link->GetHotkey(&hotKey);
  contents.hotKey = hotKey;
  return contents;
}
