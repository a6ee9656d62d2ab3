// Services that portable code needs from the program around it: showing a plain message
// box to the operator, letting the window process pending messages during a long
// operation, and the application-wide wait cursor. The Windows program installs them at
// start-up; without them a plain message goes to standard error and the others do nothing.
#pragma once

#include <functional>
#include <string>

namespace zorn {

using PlainMessageSink = std::function<void(const std::u16string& text)>;
using MessagePump = std::function<void()>;

// Replaces the sink; returns the previous one (tests restore it).
PlainMessageSink SetPlainMessageSink(PlainMessageSink sink);
void ShowPlainMessage(const std::u16string& text);

// The pump belongs to the thread that installs it (the window's): on any other thread
// PumpMessages does nothing.
MessagePump SetMessagePump(MessagePump pump);
void PumpMessages();
// True on the thread whose messages the installed pump processes.
bool PumpsOnThisThread();

// On: the hourglass over every control of the application; off: the default cursor again.
using WaitCursorSwitch = std::function<void(bool on)>;

WaitCursorSwitch SetWaitCursorSwitch(WaitCursorSwitch waitCursor);
void SetWaitCursor(bool on);

// Unattended runs: a box that portable code would show (the extractor's) is not shown; its
// caption and text go to this note instead and the box takes its default answer.
using UnattendedNote = std::function<void(const std::u16string& caption, const std::u16string& text)>;

UnattendedNote SetUnattendedNote(UnattendedNote note);
// True when a note is installed and took the text: the caller shows no box.
bool NoteIfUnattended(const std::u16string& caption, const std::u16string& text);

}  // namespace zorn
