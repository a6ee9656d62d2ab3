// The names of the libraries a PE image (PE32 or PE32+) imports, read from its bytes: the
// import table and the delay-load table. The bytes are untrusted: every offset is checked
// against the file, and a damaged image gives an error, never a read outside the bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zorn::pe {

enum class PeError : uint8_t {
#define PE_ERROR(id, text) id,
#include "pe/PeErrors.inc"
#undef PE_ERROR
};

const char* PeErrorText(PeError error);

struct ImportedLibraries {
  PeError error = PeError::None;
  // The names as the image spells them (ASCII), the import table's first, then the
  // delay-load table's; each name once (compared without letter case).
  std::vector<std::string> names;
  bool ok() const { return error == PeError::None; }
  // The bytes are no image at all (the system's loader refuses them as well).
  bool NotAnImage() const {
    return error == PeError::NoDosHeader || error == PeError::NoPeSignature;
  }
};

[[nodiscard]] ImportedLibraries ReadImportedLibraries(std::span<const uint8_t> image);

}  // namespace zorn::pe
