// Two services that portable code needs from the program around it: showing a plain
// message box to the operator, and letting the window process pending messages during a
// long operation. The Windows program installs both at start-up; without them a plain
// message goes to standard error and pumping does nothing.
#pragma once

#include <functional>
#include <string>

namespace zorn {

using PlainMessageSink = std::function<void(const std::u16string& text)>;
using MessagePump = std::function<void()>;

// Replaces the sink; returns the previous one (tests restore it).
PlainMessageSink SetPlainMessageSink(PlainMessageSink sink);
void ShowPlainMessage(const std::u16string& text);

MessagePump SetMessagePump(MessagePump pump);
void PumpMessages();

}  // namespace zorn
