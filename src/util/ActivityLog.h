// The activity log "Log.txt": one time-stamped line per failed reachability test, the
// newest line first, so that a support person finds the latest failures at the top.
#pragma once

#include <string>

namespace zorn::util {

struct LogTime {
  int year, month, day, hour, minute, second;
};

// "YYYYMMDD HH:MM:SS" (17 characters) with the given time separator in place of ":".
std::u16string LogTimeStamp(const LogTime& time, char16_t timeSeparator);

// Puts the local time stamp followed directly by the text in front of gs_LogDir + "Log.txt".
// The file keeps its byte-order mark and encoding (UTF-8, UTF-16 LE or BE); a file without
// one, or a new file, is read and written in the ANSI code page. Read and write failures
// raise zorn::Error with the system's message; a failed read leaves the file unchanged.
void WriteLog(const std::u16string& text);

}  // namespace zorn::util
