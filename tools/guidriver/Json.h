// A minimal JSON writer for the driver's output: one object per line, UTF-8.
#pragma once

#include <string>

class JsonObject {
 public:
  JsonObject& Add(const char* key, const std::u16string& value);
  JsonObject& Add(const char* key, const char* value);
  JsonObject& Add(const char* key, long long value);
  JsonObject& Add(const char* key, bool value);
  JsonObject& AddRaw(const char* key, const std::string& json);
  std::string Text() const { return "{" + body_ + "}"; }

 private:
  void Key(const char* key);
  std::string body_;
};

std::string JsonString(const std::u16string& value);

// Writes one line of output (UTF-8) to standard output.
void PrintLine(const std::string& line);
// Prints {"error": message}; returns the exit code of a failed command (1).
int PrintError(const std::string& message);
