// The customer-information service's reply: Base64 of UTF-8 text, "|"-separated
// NAME=VALUE items, and how a reply becomes the connection settings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zorn::login {

// Base64 (lenient, never fails) then UTF-8 (malformed sequences become U+FFFD).
std::u16string DecodeBase64Utf8(std::u16string_view text);

// Items separated by "|" only; blanks and line breaks belong to the items. An item that
// starts with a double quote runs to the closing quote ("" inside stands for one quote, a
// missing closing quote takes the rest of the text); what follows the closing quote starts
// the next item. A "|" at the very end adds an empty item; an empty text has no items.
std::vector<std::u16string> SplitReplyItems(std::u16string_view text);

// The value of the first item whose name (the text before its first "=") equals the name
// without regard to ASCII letter case; empty when there is none.
std::u16string ReplyValue(const std::vector<std::u16string>& items, std::u16string_view name);

// The text before the first separator, or the whole value when it does not occur.
std::u16string TextBefore(std::u16string_view value, char16_t separator);
// The text after the first separator; when it does not occur, empty if emptyWhenMissing,
// else the whole value.
std::u16string TextAfter(std::u16string_view value, char16_t separator, bool emptyWhenMissing);

// What the login handler needs from a reply after the settings have been assigned.
struct CustInfoRecord {
  std::u16string version;   // VERSION, or "8.0" when blank
  std::u16string vendorCd;  // Vendor_CD
  std::u16string vendorNm;  // Vendor_NM
  std::u16string password;  // PW
};

// A reply of fewer than two items cannot verify anyone.
inline bool IsUsableReply(const std::vector<std::u16string>& items) { return items.size() >= 2; }

// Assigns every connection setting (gs_DbInIp ... gs_WebOutAddr, then the port defaults
// 1521/1521/21, then gs_VendorCd) from the reply's items and returns the rest.
CustInfoRecord ApplyCustInfoReply(const std::vector<std::u16string>& items);

enum class Verdict { Accepted, PasswordMismatch, VersionMismatch };

// The typed password must equal PW exactly (letter case counts), then the version must be
// exactly "10.0".
Verdict CheckCustInfo(const CustInfoRecord& record, std::u16string_view typedPassword);

}  // namespace zorn::login
