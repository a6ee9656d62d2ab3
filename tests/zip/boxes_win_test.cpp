// The Win32 boxes answered by a second thread the way a person would: the password box
// built in code (caption, prompt, table captions, the masked field) and MessageBoxW.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "sys/win.h"
#include "zip/ZXPort.h"

namespace zorn::zip::test {
namespace {

// Waits until a top-level window with this caption is shown (its controls made), then runs
// act on it.
template <typename Act>
std::thread Answer(const wchar_t* caption, Act act) {
  return std::thread([caption, act] {
    for (int i = 0; i < 500; ++i) {
      HWND w = ::FindWindowW(nullptr, caption);
      if (w && ::IsWindowVisible(w) && ::GetWindow(w, GW_CHILD)) {
        act(w);
        return;
      }
      ::Sleep(10);
    }
  });
}

std::wstring ButtonText(HWND box, int id) {
  wchar_t text[64] = L"";
  ::GetDlgItemTextW(box, id, text, 64);
  return text;
}

TEST(Boxes, PasswordBoxReturnsTheTypedText) {
  port::ButtonCaptions captions;
  captions.text[static_cast<int>(mbOK)] = u"&OK";
  captions.text[static_cast<int>(mbCancel)] = u"&Cancel";
  captions.text[static_cast<int>(mbAll)] = u"CancelAll";
  std::wstring allCaption;
  std::atomic<bool> masked{false};
  std::thread person = Answer(L"Password", [&](HWND box) {
    allCaption = ButtonText(box, mrAll);
    HWND edit = ::GetDlgItem(box, 100);
    masked = (::GetWindowLongW(edit, GWL_STYLE) & ES_PASSWORD) != 0;
    ::SetWindowTextW(edit, L"비밀 secret");
    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  std::u16string typed;
  const int r = port::ShowPasswordBox(0, u"Password", u"Enter Password ", {mbOK, mbCancel, mbAll},
                                      captions, typed);
  person.join();
  EXPECT_EQ(r, mrOk);
  EXPECT_EQ(typed, u"비밀 secret");
  EXPECT_EQ(allCaption, L"CancelAll");
  EXPECT_TRUE(masked);

  std::thread cancel = Answer(L"Password", [](HWND box) {
    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(mrAll, BN_CLICKED), 0);
  });
  EXPECT_EQ(port::ShowPasswordBox(0, u"Password", u"Enter Password ", {mbOK, mbCancel, mbAll},
                                  captions, typed),
            mrAll);
  cancel.join();
}

TEST(Boxes, ErrorBoxIsAMessageBox) {
  std::thread person = Answer(L"Extractor test", [](HWND box) {
    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  port::ButtonCaptions captions;
  EXPECT_EQ(port::ShowMessageBox(0, u"Extractor test", u"This archive is not a valid Zip archive",
                                 {mbOK}, TZXDialogKind::Information, captions),
            mrOk);
  person.join();
}

}  // namespace
}  // namespace zorn::zip::test
