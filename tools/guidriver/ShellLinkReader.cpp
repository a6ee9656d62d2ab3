// The link's settings as the shell's link object reports them after loading the file.
#include "ShellLinkReader.h"

#include <iterator>

#include "base/Error.h"
#include "sys/win.h"

namespace {

// Loads a link file into the shell's link object and copies its settings into a plain struct.
// Creating the object, getting its file interface and loading the file each throw with the step's
// name on failure. After that a getter that writes nothing leaves an empty text or a zero. The
// show command is also read straight from the file's bytes, past the object.
void Check(HRESULT result, const char16_t* step) {
  if (FAILED(result))
    throw zorn::Error(std::u16string(step) + u": " + zorn::sys::U(zorn::sys::OleErrorMessage(result)));
}

// Reads one text of the link through a getter that fills a buffer.
template <typename Getter>
std::u16string Text(Getter get) {
  // Zeroed first, so a getter that writes nothing yields an empty text; there is room for 1023
  // characters and the terminator.
  wchar_t buffer[1024] = {};
  get(buffer, static_cast<int>(std::size(buffer)));
  return zorn::sys::U(buffer);
}

// ShellLinkHeader: HeaderSize (4 bytes, 0x4C) ... ShowCommand (4 bytes at offset 60).
int ShowCommandInHeader(const std::u16string& path) {
  constexpr DWORD kHeaderSize = 0x4C, kShowCommandOffset = 60;
  zorn::sys::unique_file file(::CreateFileW(zorn::sys::WP(path), GENERIC_READ, FILE_SHARE_READ,
                                            nullptr, OPEN_EXISTING, 0, nullptr));
  unsigned char header[kHeaderSize] = {};
  DWORD read = 0;
  // A file that cannot be opened, is shorter than the header or starts with another byte gives 0
  // instead of an error.
  if (!file || !::ReadFile(file.get(), header, kHeaderSize, &read, nullptr) ||
      read != kHeaderSize || header[0] != kHeaderSize)
    return 0;
  const unsigned char* p = header + kShowCommandOffset;
  // Little-endian: bytes 07 00 00 00 give 7. The top byte is made unsigned before the shift, since
  // a value of 0x80 or more would not fit a signed int.
  return static_cast<int>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<unsigned>(p[3]) << 24);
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
  // SLGP_RAWPATH keeps environment variables in the path unexpanded.
  contents.target = Text([&](wchar_t* b, int n) { link->GetPath(b, n, nullptr, SLGP_RAWPATH); });
  contents.arguments = Text([&](wchar_t* b, int n) { link->GetArguments(b, n); });
  contents.workingDir = Text([&](wchar_t* b, int n) { link->GetWorkingDirectory(b, n); });
  contents.description = Text([&](wchar_t* b, int n) { link->GetDescription(b, n); });
  contents.iconLocation =
      Text([&](wchar_t* b, int n) { link->GetIconLocation(b, n, &contents.iconIndex); });
  link->GetShowCmd(&contents.showCommand);
  contents.showCommandInFile = ShowCommandInHeader(path);
  WORD hotKey = 0;
  link->GetHotkey(&hotKey);
  contents.hotKey = hotKey;
  return contents;
}
