// JSON string escaping and object building.
#include "Json.h"

#include <cstdio>

#include "base/utf.h"
#include "sys/win.h"

// Works on UTF-8 bytes and passes those of non-ASCII characters through unescaped. The unsigned
// cast below matters: where char is signed such bytes are negative and would be taken for control
// characters.
std::string JsonString(const std::u16string& value) {
  std::string out = "\"";
  for (char c : zorn::Utf16ToUtf8(value)) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof(buf), "\\u%04x", c);
          out += buf;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// Writes the comma before each member except the first. The key itself isn't escaped, so it must
// contain no quotes or backslashes.
void JsonObject::Key(const char* key) {
  if (!body_.empty()) body_ += ",";
  body_ += "\"" + std::string(key) + "\":";
}

JsonObject& JsonObject::Add(const char* key, const std::u16string& value) {
  Key(key);
  body_ += JsonString(value);
  return *this;
}

// Without this overload a string literal would convert to bool and be written as true.
JsonObject& JsonObject::Add(const char* key, const char* value) {
  return Add(key, zorn::Utf8ToUtf16(value));
}

JsonObject& JsonObject::Add(const char* key, long long value) {
  Key(key);
  body_ += std::to_string(value);
  return *this;
}

JsonObject& JsonObject::Add(const char* key, bool value) {
  Key(key);
  body_ += value ? "true" : "false";
  return *this;
}

// The text is inserted as it is, so it must already be valid JSON.
JsonObject& JsonObject::AddRaw(const char* key, const std::string& json) {
  Key(key);
  body_ += json;
  return *this;
}

void PrintLine(const std::string& line) {
  const std::string text = line + "\n";
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()),
              &written, nullptr);
}

// Returns 1 so that a command can report and fail in one return statement.
int PrintError(const std::string& message) {
  PrintLine(JsonObject().Add("error", message.c_str()).Text());
  return 1;
}
