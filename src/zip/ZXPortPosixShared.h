// What the files of the extractor's POSIX port share: the failure reason of the calling
// thread and the mapping of Windows paths to native ones.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fs/FsNativePath.h"

namespace zorn::zip::port::posix {

// The reason of the last failed call on this thread (an errno value).
extern thread_local uint32_t g_lastError;

// Keeps errno as the reason; returns false.
bool Fail();
// A Windows path as a native one (fs/FsNativePath.h).
using fs::NativePath;
// The same; without a native path the reason is ENOENT.
std::optional<std::string> NativeOrFail(std::u16string_view path);

}  // namespace zorn::zip::port::posix
