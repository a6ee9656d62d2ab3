// This computer's addresses and the executable's folder, as the window shows and uses them.
#pragma once

#include <string>

// The first IPv4 address the network stack reports for this computer, in dotted form (an
// adapter's own address before the loopback address); empty when there is none.
std::u16string LocalIPv4Address();

// The folder of the running executable, with its trailing backslash.
std::u16string ExecutableFolder();
