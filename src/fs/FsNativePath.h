// Windows paths as native POSIX ones, for the POSIX sides of the ports: "/" is drive Z: (as
// under Wine), so the same path rules hold in both builds.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zorn::fs {

// "Z:\a\b", "\a\b" and "/a/b" -> "/a/b"; "a\b" -> "a/b"; "\\?\" is dropped; none for other
// drives and UNC names.
std::optional<std::string> NativePath(std::u16string_view path);

}  // namespace zorn::fs
