// Helpers of the extractor's tests: fixture archive paths, a temporary folder, and a
// component whose boxes and messages are recorded instead of shown.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/utf.h"
#include "zip/ZipExtr.h"

namespace zorn::zip::test {

// The path of an archive made by make_fixtures.py.
std::u16string Fixture(const char* name);
std::filesystem::path FixtureFile(const char* name);

// A fresh folder, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& Path() const { return path_; }
  std::u16string operator/(const std::u16string& name) const { return (path_ / name).u16string(); }

 private:
  std::filesystem::path path_;
};

// A component that records every box (title and text) and every message it delivers.
struct Recorder {
  struct Box {
    std::u16string title;
    std::u16string text;
    int context;
  };
  struct Message {
    int code;
    std::u16string text;
  };
  explicit Recorder(TZipExtractor& zx);
  std::vector<Box> boxes;
  std::vector<Message> messages;
  int answer = mrOk;  // what the boxes answer
};

std::vector<uint8_t> ReadBytes(const std::filesystem::path& p);
void WriteBytes(const std::filesystem::path& p, const std::vector<uint8_t>& bytes);

}  // namespace zorn::zip::test
