// Registration of the ActiveX controls (".ocx") that the run unpacked.
#pragma once

#include <string>

#include "run/UnpackedFiles.h"

namespace zorn::run {

// Registers every control (".ocx", any case) under the folder (ending with "\") that is among
// the files `brought`, depth first; a control not among them is left alone and noted in the
// activity log. Raises zorn::Error at the first control that cannot be registered, and
// ForeignLibrary (naming the file) at the first control that would load a file from its own
// folder or modulesDir that the run did not write, or that changed since; that control is not
// loaded. The other libraries a control imports come from the system folder.
void RegisterOcxFiles(const std::u16string& folder, const UnpackedFiles& brought,
                      const std::u16string& modulesDir);

// Unregisters one control through its own DllUnregisterServer, loaded under the same rules as
// for its registration: the control and the libraries it loads from its folder and
// modulesDir must be among `recorded`, unchanged. Throws ForeignLibrary or zorn::Error.
void UnregisterControl(const std::u16string& path, const std::u16string& modulesDir,
                       const UnpackedFiles& recorded);

// Whether a file name ends with ".ocx" in any letter case: a control the run registers.
bool IsControlFile(const std::u16string& name);

}  // namespace zorn::run
