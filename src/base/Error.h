// The program's error type: a UTF-16 message, and the silent abort that ends an
// operation without a box (a user's stop).
#pragma once

#include <exception>
#include <string>

#include "base/utf.h"

namespace zorn {

class Error : public std::exception {
 public:
  explicit Error(std::u16string message)
      : message_(std::move(message)), utf8_(Utf16ToUtf8(message_)) {}
  const std::u16string& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return utf8_.c_str(); }

 private:
  std::u16string message_;
  std::string utf8_;
};

// Raised to stop what is running; the default error display does not show it.
class AbortError : public Error {
 public:
  AbortError() : Error(u"Operation aborted") {}
};

}  // namespace zorn
