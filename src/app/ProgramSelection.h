// What a selection of a program does before its run, in the window and without it: the
// program's folders under the install root, the process's Path, the connection keys of its
// configuration file, the confirmation and FTP_EXEC.
#pragma once

#include <functional>
#include <string>

#include "login/InstallConfig.h"

// Fixes the folders of the program under driveRoot, makes the program folder, sets the Path,
// writes the connection keys, asks `confirm` the program's question and, on yes, writes
// FTP_EXEC. False when the index names no program or the question was answered no (the keys
// written stay, as the caller's state does). Raises zorn::Error when a key cannot be written.
bool SelectProgram(int index, const std::u16string& driveRoot,
                   const zorn::login::ConfigInputs& inputs,
                   const std::function<bool(const std::u16string& question)>& confirm);
