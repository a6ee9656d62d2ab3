// Registration of the ActiveX controls (".ocx") that the run unpacked.
#pragma once

#include <string>

#include "run/UnpackedFiles.h"

namespace zorn::run {

// Registers every control (".ocx", any case) under the folder (ending with "\") that is among
// the files `brought`, depth first; a control not among them is left alone and noted in the
// activity log. Raises zorn::Error at the first control that cannot be registered. The
// libraries a control imports are found in its own folder, modulesDir and the system folder.
void RegisterOcxFiles(const std::u16string& folder, const UnpackedFiles& brought,
                      const std::u16string& modulesDir);

}  // namespace zorn::run
