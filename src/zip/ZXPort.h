// The extractor's door to the operating system: time text and code-page conversion, message
// and password boxes, the shell (deletion, notifications); files, folders and the
// replacement of files are the file-system port's (fs/FsFile.h, fs/FsPort.h). Paths are
// Windows paths in both builds; the POSIX implementation presents "/" as drive Z: (as Wine
// does), so every path rule of the extractor stays the same. Implemented in ZXPortWin.cpp and
// ZXPortPosix.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "fs/FsFile.h"
#include "fs/FsPort.h"
#include "zip/ZXTypes.h"

namespace zorn::zip::port {

// The file calls are the file-system port's (fs/FsFile.h).
using fs::Access;
using fs::ClassifyDrive;
using fs::CurrentFolder;
using fs::DirectoryExists;
using fs::Disposition;
using fs::DosDateTimeToUtc;
using fs::DriveFolder;
using fs::DriveKind;
using fs::ExpandUNC;
using fs::File;
using fs::FileExists;
using fs::FileIdentity;
using fs::FindFirst;
using fs::FlushFiles;
using fs::FlushFolders;
using fs::FullPathName;
using fs::GetAttributes;
using fs::IsDiskFull;
using fs::kAttrDirectory;
using fs::kAttrNormal;
using fs::kAttrReadOnly;
using fs::LastError;
using fs::MediumPresent;
using fs::OpenAs;
using fs::SetAttributes;
using fs::Share;
using fs::VolumeOf;
using fs::VolumeSpace;
inline std::u16string SystemMessage(uint32_t code) { return fs::SystemMessage(code); }

// Deletes a file through the shell; to the recycle bin unless direct. 0 on success.
// Never shows a box of the shell's own.
int ShellDeleteFile(std::u16string_view path, bool direct, intptr_t owner);
enum class ShellEvent { Delete, UpdateItem, Attributes };
void ShellNotify(ShellEvent event, std::u16string_view path);

// A file time as local date-time text in the user's format.
std::u16string FileTimeText(uint64_t fileTime);

unsigned AnsiCodePage();
unsigned OemCodePage();
bool IsValidCodePage(unsigned codePage);
// Converts bytes of a code page (65001: UTF-8); strict refuses invalid sequences.
bool MultiByteToWide(unsigned codePage, std::string_view bytes, bool strict, std::u16string& out);
// Converts text to the system's ANSI code page (a password for the cipher).
std::string WideToAnsi(std::u16string_view text);

// The captions of the buttons a box may show, indexed by TMsgDlgBtn.
struct ButtonCaptions {
  std::u16string text[12];
};
// The answer of a box that nobody sees (no screen, or an unattended run): OK when the box
// has it, else Yes, else Cancel.
inline int UnseenBoxAnswer(TMsgDlgButtons buttons) {
  if (buttons.Has(mbOK)) return mrOk;
  if (buttons.Has(mbYes)) return mrYes;
  return mrCancel;
}
// A modal box; returns the modal result of the button pressed.
int ShowMessageBox(intptr_t owner, const std::u16string& title, const std::u16string& text,
                   TMsgDlgButtons buttons, TZXDialogKind kind, const ButtonCaptions& captions);
// A box with one masked edit field; text is the typed text when it closes with OK.
int ShowPasswordBox(intptr_t owner, const std::u16string& title, const std::u16string& prompt,
                    TMsgDlgButtons buttons, const ButtonCaptions& captions, std::u16string& text);
std::u16string ApplicationTitle();
intptr_t MainWindow();
// Shows the hourglass and returns the cursor to restore later.
intptr_t ShowWaitCursor();
void RestoreCursor(intptr_t saved);

// Room for a decoder's buffer of size bytes, not cleared; nullptr when the process has none.
// A large room comes straight from the system in pages as large as it gives (a buffer that
// a whole entry is inflated into is filled at once, and every page first written costs a
// fault); a page is only taken where it is written. FreeBuffer gives it back.
void* AllocateBuffer(size_t size);
void FreeBuffer(void* room, size_t size);

}  // namespace zorn::zip::port
