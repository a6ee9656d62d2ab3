// What the POSIX files of the file-system port's file calls share (FsFilePosix.cpp,
// FsFilePosixFlush.cpp, FsQueriesPosix.cpp, FsVolumesPosix.cpp; the extractor's POSIX port
// too): the failure reason of the calling thread, the mapping of Windows paths to native
// ones, and file times.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "fs/FsNativePath.h"

namespace zorn::fs::posix {

// The reason of the last failed call on this thread (an errno value).
extern thread_local uint32_t g_lastError;

// Keeps errno as the reason; returns false.
bool Fail();
// A Windows path as a native one; without a native path the reason is ENOENT.
std::optional<std::string> NativeOrFail(std::u16string_view path);

inline constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ULL;
uint64_t ToFileTime(const timespec& ts);
timespec FromFileTime(uint64_t ft);
// The Windows attributes of what stat found: folder or archive, read-only without the
// owner's write permission.
uint32_t AttributesOf(const struct stat& st);

}  // namespace zorn::fs::posix
