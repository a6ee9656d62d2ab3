// Where the program lets Windows look for DLLs: in the system folder only. An installer is
// usually started from a download folder, where a file named like a system DLL may lie.
#pragma once

// Limits the DLL search of this process to the system folder and removes the current
// folder from it. Call first thing in the program, before any DLL beyond the KnownDLLs is
// loaded (the program delay-loads all others). Returns false on a Windows without
// SetDefaultDllDirectories (Windows 7 before KB2533623), where only the current folder
// could be removed.
bool RestrictDllSearchToSystemFolder();
