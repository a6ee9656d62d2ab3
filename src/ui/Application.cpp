// Message loop, message processing, cursor, font and the default error display.
#include "ui/Application.h"

#include "ui/Dialogs.h"
#include "ui/Dpi.h"
#include "ui/Form.h"

namespace zorn::ui {
namespace {

// The font every text of the window is drawn in, and its height in pixels.
constexpr wchar_t kUiFontFace[] = L"나눔고딕";
constexpr wchar_t kUiFontFaceLatin[] = L"NanumGothic";
constexpr int kUiFontHeight = 11;
// The font file travels inside the executable, so that a PC without it shows the same window.
constexpr wchar_t kUiFontResource[] = L"NANUMGOTHIC";

HFONT CreateUiFont(const wchar_t* face) {
  return ::CreateFontW(-Scale(kUiFontHeight), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, face);
}

std::wstring FaceOf(HFONT font) {
  HDC screen = ::GetDC(nullptr);
  HGDIOBJ old = ::SelectObject(screen, font);
  wchar_t face[LF_FACESIZE] = {};
  ::GetTextFaceW(screen, LF_FACESIZE, face);
  ::SelectObject(screen, old);
  ::ReleaseDC(nullptr, screen);
  return face;
}

}  // namespace

Application& Application::Get() {
  static Application application;
  return application;
}

void Application::Initialize(HINSTANCE instance, std::u16string title) {
  instance_ = instance;
  title_ = std::move(title);
  LoadUiFont();
}

void Application::LoadUiFont() {
  if (HRSRC info = ::FindResourceW(instance_, kUiFontResource, MAKEINTRESOURCEW(10))) {
    if (HGLOBAL data = ::LoadResource(instance_, info)) {
      DWORD installed = 0;
      fontResource_.reset(::AddFontMemResourceEx(::LockResource(data),
                                                 ::SizeofResource(instance_, info), nullptr,
                                                 &installed));
    }
  }
  font_.reset(CreateUiFont(kUiFontFace));
  std::wstring face = FaceOf(font_.get());
  if (face != kUiFontFace && face != kUiFontFaceLatin) {
    font_.reset(CreateUiFont(kUiFontFaceLatin));
    face = FaceOf(font_.get());
  }
  fontFace_ = sys::U(face);
}

int Application::Run() {
  MSG msg{};
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) Dispatch(msg);
  return static_cast<int>(msg.wParam);
}

void Application::ProcessMessages() {
  MSG msg{};
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      ::PostQuitMessage(static_cast<int>(msg.wParam));  // leave it for the main loop
      return;
    }
    Dispatch(msg);
  }
}

void Application::Dispatch(MSG& msg) {
  if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) {
    if (Form* form = Form::FromDescendant(msg.hwnd); form && form->PreviewKeyMessage(msg)) return;
  }
  ::TranslateMessage(&msg);
  ::DispatchMessageW(&msg);
}

void RegisterWindowClass(const wchar_t* className, WNDPROC procedure) {
  HINSTANCE instance = Application::Get().Instance();
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof(existing);
  if (::GetClassInfoExW(instance, className, &existing)) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = procedure;
  wc.hInstance = instance;
  wc.lpszClassName = className;
  wc.style = CS_HREDRAW | CS_VREDRAW;  // cursors and backgrounds are the controls' own
  ::RegisterClassExW(&wc);
}

HCURSOR LoadCursorFor(Cursor cursor) {
  switch (cursor) {
    case Cursor::Hand:
      return ::LoadCursorW(nullptr, IDC_HAND);
    case Cursor::Wait:
      return ::LoadCursorW(nullptr, IDC_WAIT);
    case Cursor::Default:
    case Cursor::Arrow:
      break;
  }
  return ::LoadCursorW(nullptr, IDC_ARROW);
}

void Application::SetCursor(Cursor cursor) {
  cursor_ = cursor;
  ::SetCursor(LoadCursorFor(cursor));
}

void Application::HandleException() noexcept {
  try {
    try {
      throw;
    } catch (const AbortError&) {
      // a stop the operator asked for: nothing to show
    } catch (const Error& e) {
      ShowErrorBox(e.Message());
    } catch (const std::exception& e) {
      ShowErrorBox(Utf8ToUtf16(e.what()));
    } catch (...) {
      ShowErrorBox(u"Unknown error");
    }
  } catch (...) {
    // the error box itself failed; nothing more can be said
  }
}

}  // namespace zorn::ui
