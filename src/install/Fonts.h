// The suite's three NanumGothic faces: copied from the modules folder of the installed
// program into the fonts folder, registered so that they outlive a restart, and added to
// the running session. Windows only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "sys/win.h"

namespace zorn::install {

// File names of the faces, as the system archive brings them.
inline constexpr const char16_t* kFontFiles[] = {u"NANUMGOTHIC.ttf", u"NANUMGOTHICBOLD.ttf",
                                                 u"NANUMGOTHICEXTRABOLD.ttf"};

// What font installation asks of the system: whether this process may write the machine's
// font table, and whether fonts installed for the current user alone are kept. Tests replace
// it to reach the current user's branch where the machine's table is always writable.
struct FontSystem {
  // The machine's font table opened for writing; empty when this process may not write it.
  std::function<sys::unique_hkey()> openMachineTable;
  // True where fonts installed for the current user stay after the next logon (Windows 10
  // version 1809 and later); older versions drop them.
  std::function<bool()> userFontsKept;
};

// The system's own answers.
FontSystem SystemFontSystem();

struct FontsResult {
  std::vector<std::u16string> installed;  // paths of the installed font files
  std::vector<std::u16string> refused;    // faces of the modules folder `vouch` refused
  // Nothing was installed: the machine's table is closed to this process and the system
  // would not keep fonts of the current user (the operator should run the installer as an
  // administrator).
  bool needsAdministrator = false;
};

// Whether the bytes read from a face's file are the ones the run put there. The modules folder
// is one the program's users may write to, and a face goes into a font table the whole system
// reads: only vouched bytes go there.
using FontVouch = std::function<bool(const std::u16string& path, const std::string& bytes)>;

// Installs every face found in modulesDir (a folder ending with "\"): into the system's
// Fonts folder and the machine's font table when this process may write that table,
// otherwise into the current user's fonts where the system keeps them. Each face is read
// whole through a handle that keeps writers out, and what is written is what `vouch` saw.
// Faces that are missing, not vouched for (`refused`) or cannot be written are passed over.
FontsResult InstallFonts(const std::u16string& modulesDir, const FontVouch& vouch,
                         const FontSystem& system = SystemFontSystem());

}  // namespace zorn::install
