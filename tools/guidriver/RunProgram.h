// Runs a program to its end and reports its whole exit code (a Unix exit status keeps only
// its low 8 bits) and every visible top-level window it showed meanwhile.
#pragma once

#include <string>
#include <vector>

// run MS EXE [ARGS...]: {"starting": EXE} before the start, {"pid": N} once it started,
// then {"exitCode": N, "windows": "class:title|..."}.
int RunProgramCommand(const std::vector<std::u16string>& args);
