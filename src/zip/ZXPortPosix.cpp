// The POSIX side of the extractor's system port. There is no shell, no recycle bin and no
// window, so boxes go to standard error. Code pages: ZXPortPosixText.cpp.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "base/utf.h"
#include "fs/FsFilePosixShared.h"
#include "zip/ZXPort.h"

namespace zorn::zip::port {

using namespace fs::posix;

int ShellDeleteFile(std::u16string_view path, bool, intptr_t) {
  // No recycle bin here: a replaced file is always deleted for good.
  if (!FileExists(path)) return -1;
  auto native = fs::NativePath(path);
  if (unlink(native->c_str()) != 0) {
    Fail();
    return errno ? errno : 1;
  }
  return 0;
}

void ShellNotify(ShellEvent, std::u16string_view) {}

std::u16string FileTimeText(uint64_t fileTime) {
  const time_t t = FromFileTime(fileTime).tv_sec;
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return Utf8ToUtf16(text);
}

int ShowMessageBox(intptr_t, const std::u16string& title, const std::u16string& text,
                   TMsgDlgButtons buttons, TZXDialogKind, const ButtonCaptions&) {
  std::fprintf(stderr, "[%s] %s\n", Utf16ToUtf8(title).c_str(), Utf16ToUtf8(text).c_str());
  return UnseenBoxAnswer(buttons);
}

int ShowPasswordBox(intptr_t, const std::u16string& title, const std::u16string& prompt,
                    TMsgDlgButtons, const ButtonCaptions&, std::u16string& text) {
  std::fprintf(stderr, "[%s] %s (no console password entry)\n", Utf16ToUtf8(title).c_str(),
               Utf16ToUtf8(prompt).c_str());
  text.clear();
  return mrCancel;
}

std::u16string ApplicationTitle() { return Utf8ToUtf16(program_invocation_short_name); }
intptr_t MainWindow() { return 0; }
intptr_t ShowWaitCursor() { return 0; }
void RestoreCursor(intptr_t) {}

}  // namespace zorn::zip::port
