// Base64 decoding (standard alphabet, "=" padding): lenient for the customer-information
// service's replies (it never fails, whatever the text holds), strict for keys and
// signatures.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zorn {

// Decodes the text group by group of four characters into three bytes each. A last group
// ending in "=" gives one byte less, one ending in "==" two less; characters after the last
// complete group are ignored, and a character outside the alphabet counts as zero bits
// (nothing is rejected). Characters are taken by their code unit.
std::string DecodeBase64(std::u16string_view text);

// Strict: blanks and tabs around the text are ignored; then only groups of four characters
// of the alphabet, "=" only as padding at the end, padding bits zero. Nothing otherwise.
std::optional<std::string> DecodeBase64Strict(std::u16string_view text);

}  // namespace zorn
