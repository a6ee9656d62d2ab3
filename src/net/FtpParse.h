// The small formats inside FTP replies and commands: PASV and EPSV ports, SIZE figures,
// the PORT argument and the lines of a directory listing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/Socket.h"

namespace zorn::net {

// "Entering Passive Mode (h1,h2,h3,h4,p1,p2)": the six numbers, with or without brackets.
std::optional<Endpoint> ParsePasvReply(std::string_view text);

// "Entering Extended Passive Mode (|||port|)": the port; any delimiter character.
std::optional<uint16_t> ParseEpsvReply(std::string_view text);

// The size in a SIZE reply's text ("12345"); nullopt when it is not a plain number.
std::optional<int64_t> ParseSizeReply(std::string_view text);

// The time in an MDTM reply's text: 14 digits (YYYYMMDDHHMMSS), perhaps a point and more
// digits; nullopt for anything else. Kept as text: it is only ever compared.
std::optional<std::string> ParseModifiedReply(std::string_view text);

// The size a transfer's opening reply announces: "Opening BINARY mode data connection for
// a.zip (1352576 bytes)"; nullopt when the text names none.
std::optional<int64_t> ParseTransferSize(std::string_view text);

// "h1,h2,h3,h4,p1,p2" for a PORT command.
std::string PortArgument(const Endpoint& e);

// The lines of a listing (UTF-8, CR LF or LF ends), empty lines dropped.
std::vector<std::u16string> SplitListing(std::string_view data);

// A command argument may not end the command early: no CR, LF or NUL in it.
bool IsSafeArgument(std::u16string_view argument);

}  // namespace zorn::net
