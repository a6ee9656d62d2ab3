// The suite's three NanumGothic faces: copied from the modules folder of the installed
// program into the fonts folder, registered so that they outlive a restart, and added to
// the running session. Windows only.
#pragma once

#include <string>
#include <vector>

namespace zorn::install {

// File names of the faces, as the system archive brings them.
inline constexpr const char16_t* kFontFiles[] = {u"NANUMGOTHIC.ttf", u"NANUMGOTHICBOLD.ttf",
                                                 u"NANUMGOTHICEXTRABOLD.ttf"};

// Installs every face found in modulesDir (a folder ending with "\"): into the system's
// Fonts folder and the machine's font table when this process may write that table,
// otherwise into the current user's fonts. Faces that are missing or cannot be copied are
// passed over. Returns the paths of the installed font files.
std::vector<std::u16string> InstallFonts(const std::u16string& modulesDir);

}  // namespace zorn::install
