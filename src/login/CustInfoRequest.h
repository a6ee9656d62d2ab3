// The address of the customer-information request for a user ID.
#pragma once

#include <string>
#include <string_view>

namespace zorn::login {

inline constexpr char16_t kCustInfoPath[] = u"/OnlineAS/asp/GetCustInfo.asp?ID=";

// base + "/OnlineAS/asp/GetCustInfo.asp?ID=" + the ID reversed code unit by code unit, as
// UTF-8 with every byte but A-Z a-z 0-9 - . _ ~ percent-encoded.
std::u16string CustInfoUrl(std::u16string_view base, std::u16string_view userId);

}  // namespace zorn::login
