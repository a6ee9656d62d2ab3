// Fixture paths, temporary folders and the recording component.
#include "ZipTestUtil.h"

#include <fstream>
#include <random>

namespace zorn::zip::test {

// Supplies the tests with input, scratch space and a record of what the component reports. Fixture
// paths are built from the compile-time ZORN_FIXTURE_DIR; a TempDir creates its folder on
// construction and deletes the tree on destruction; a Recorder takes over the component's dialog
// and message events.
std::filesystem::path FixtureFile(const char* name) {
  return std::filesystem::path(ZORN_FIXTURE_DIR) / name;
}

std::u16string Fixture(const char* name) { return FixtureFile(name).u16string(); }

TempDir::TempDir() {
  std::random_device rd;
  path_ = std::filesystem::temp_directory_path() / ("zorn-zip-" + std::to_string(rd()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  // Errors go to ec and are dropped, because an exception leaving a destructor would end the test
  // program.
  std::error_code ec;
  // Read-only files left by a test must not keep their folder alive.
  for (auto& e : std::filesystem::recursive_directory_iterator(path_, ec)) {
    std::filesystem::permissions(e.path(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

Recorder::Recorder(TZipExtractor& zx) {
  // The handlers capture this, so the Recorder must stay alive and at its address while zx can
  // still raise events.
  zx.OnZipDialog = [this](TZipExtractor&, const std::u16string& title, std::u16string& msg,
                          int& result, TMsgDlgButtons) {
    // The incoming result is stored as the box's context before answer replaces it.
    boxes.push_back({title, msg, result});
    result = answer;
  };
  zx.OnMessage = [this](TZipExtractor&, int code, const std::u16string& text) {
    messages.push_back({code, text});
  };
}

std::vector<uint8_t> ReadBytes(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace zorn::zip::test
