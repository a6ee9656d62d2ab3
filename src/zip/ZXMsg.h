// Message ids and the default message table, extended error codes, the error record of an
// operation and the extractor's exceptions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/Error.h"

namespace zorn::zip {

// Message ids, named after the list in ZXMessages.inc.
enum ZXMsgId : int {
#define ZX_MSG(name, id, text) name = id,
#include "zip/ZXMessages.inc"
#undef ZX_MSG
};

inline constexpr int ZX_TableSlots = 226;    // ids 0 to 225
inline constexpr int ZX_NoLanguageId = 224;  // "could not load language files"

// The default texts, indexed by id (empty for ids without a text), line breaks as CR LF
// and the texts that take a name normalised to end in a "%s" part.
std::vector<std::u16string> DefaultMessageTable();

// An extended error code: -((unit << 24) | (position << 12) | id). Units and positions only
// tell where an error arose; the message id is what callers act on.
inline constexpr int MsgIdOf(int64_t code) {
  const int64_t m = code < 0 ? -code : code;
  return static_cast<int>(m & 0x1FF);
}
inline constexpr int ExtCode(int id, int unit, int position) {
  if (id < 0) return id;  // already an extended code
  return -((((unit & 0x3F) << 24) | ((position & 0xFFF) << 12) | (id & 0x1FF)));
}

// Each source file of the extractor names its unit; ZX_ERR(id) builds the extended code
// from the id, the unit and the line it stands on.
#define ZX_ERR(id) ::zorn::zip::ExtCode((id), ZX_UNIT, __LINE__)

// A printf-like argument: a number or a text.
using ZXFmtArg = std::variant<int64_t, std::u16string>;

// Formats a message text: %s, %d, %x with optional width and precision, %% for "%".
std::u16string ZXFormat(std::u16string_view fmt, const std::vector<ZXFmtArg>& args);

// The error record of the running operation.
class TZXErrors {
 public:
  void Clear() { *this = TZXErrors(); }
  int Code() const { return FCode; }
  void SetCode(int code) { FCode = (code < 0 ? -code : code) & 0x1FF; }
  uint32_t ExtCode() const { return FExtCode; }
  void SetExtCode(int64_t code) {
    const int64_t m = code < 0 ? -code : code;
    FExtCode = static_cast<uint32_t>(m);
    FErrUnit = static_cast<int>((m >> 24) & 0x3F);
    FErrLine = static_cast<int>((m >> 12) & 0xFFF);
    FCode = static_cast<int>(m & 0x1FF);
  }
  const std::u16string& ErrMessage() const { return FErrMessage; }
  void SetErrMessage(std::u16string m) { FErrMessage = std::move(m); }
  int ErrUnit() const { return FErrUnit; }
  int ErrLine() const { return FErrLine; }

 private:
  int FCode = 0;
  uint32_t FExtCode = 0;
  int FErrUnit = 0;
  int FErrLine = 0;
  std::u16string FErrMessage;
};

// Base of the extractor's exceptions; carries 0 or a negative extended code.
class EZXException : public zorn::Error {
 public:
  EZXException(std::u16string message, int extErr) : Error(std::move(message)) {
    SetExtErr(extErr);
  }
  int ExtErr() const { return FExtErr; }
  void SetExtErr(int v) { FExtErr = v > 0 ? -v : v; }

 private:
  int FExtErr = 0;
};

// Raised with a message id (or an extended code); the body supplies the message text.
class EZXError : public EZXException {
 public:
  using EZXException::EZXException;
};

// The body's own cancellation: "User Abort", id 139.
class EZXAbort : public EZXException {
 public:
  EZXAbort() : EZXException(u"User Abort", -ZS_Abort) {}
};

}  // namespace zorn::zip
