// Default and installed plain-message sink, message pump and wait cursor.
#include "base/Hooks.h"

#include <cstdio>
#include <thread>
#include <utility>

#include "base/utf.h"

namespace zorn {
namespace {

// Each callback lives in a function-local static, built on first use, so a setter may run before
// other static objects exist. A setter swaps in the new callback and returns the previous one,
// which lets a caller put it back. The functions that call out test for an empty callback first,
// because calling an empty std::function throws.
PlainMessageSink& Sink() {
  static PlainMessageSink sink;
  return sink;
}

MessagePump& Pump() {
  static MessagePump pump;
  return pump;
}

std::thread::id& PumpThread() {
  static std::thread::id thread;
  return thread;
}

WaitCursorSwitch& WaitCursor() {
  static WaitCursorSwitch waitCursor;
  return waitCursor;
}

UnattendedNote& Note() {
  static UnattendedNote note;
  return note;
}

}  // namespace

UnattendedNote SetUnattendedNote(UnattendedNote note) { return std::exchange(Note(), std::move(note)); }

bool NoteIfUnattended(const std::u16string& caption, const std::u16string& text) {
  if (!Note()) return false;
  Note()(caption, text);
  return true;
}

PlainMessageSink SetPlainMessageSink(PlainMessageSink sink) {
  return std::exchange(Sink(), std::move(sink));
}

void ShowPlainMessage(const std::u16string& text) {
  if (Sink()) {
    Sink()(text);
  } else {
    std::fprintf(stderr, "%s\n", Utf16ToUtf8(text).c_str());
  }
}

MessagePump SetMessagePump(MessagePump pump) {
  // The thread is recorded even when an empty pump is installed. PumpsOnThisThread tests the pump
  // as well, so it then answers false everywhere.
  PumpThread() = std::this_thread::get_id();
  return std::exchange(Pump(), std::move(pump));
}

bool PumpsOnThisThread() { return Pump() && PumpThread() == std::this_thread::get_id(); }

void PumpMessages() {
  if (PumpsOnThisThread()) Pump()();
}

WaitCursorSwitch SetWaitCursorSwitch(WaitCursorSwitch waitCursor) {
  return std::exchange(WaitCursor(), std::move(waitCursor));
}

void SetWaitCursor(bool on) {
  if (WaitCursor()) WaitCursor()(on);
}

}  // namespace zorn
