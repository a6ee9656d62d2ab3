// Decoding the customer-information reply and assigning the connection settings.
#include "login/CustInfoReply.h"

#include <algorithm>

#include "base/Base64.h"
#include "base/Trim.h"
#include "base/utf.h"
#include "settings/CM_GVar.h"

namespace zorn::login {
namespace {

// Turns the service's reply into settings in steps: DecodeBase64Utf8 gives the text,
// SplitReplyItems cuts it into NAME=VALUE items, and ApplyCustInfoReply looks the names up through
// ReplyValue. It assigns the shared gs_ settings and returns the fields that are checked or shown.
// CheckCustInfo then judges that record against the typed password, so the settings are already
// assigned when a verdict is refused.
constexpr char16_t kSeparator = u'|';
constexpr char16_t kQuote = u'"';

char16_t AsciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? c - u'a' + u'A' : c; }

// Folds only a to z; other letters must match exactly, whatever the system's locale.
bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

// Reads a quoted item starting at text[pos] == '"'; pos ends after the closing quote.
std::u16string ReadQuoted(std::u16string_view text, size_t& pos) {
  std::u16string item;
  ++pos;
  while (pos < text.size()) {
    if (text[pos] == kQuote) {
      // A doubled quote is one literal quote and the item goes on; a single one ends it. From
      // "a""b"|c the item is a"b and pos stops at the separator.
      if (pos + 1 < text.size() && text[pos + 1] == kQuote) {
        item.push_back(kQuote);
        pos += 2;
        continue;
      }
      ++pos;
      break;
    }
    item.push_back(text[pos++]);
  }
  return item;
}

}  // namespace

std::u16string DecodeBase64Utf8(std::u16string_view text) {
  return Utf8ToUtf16(DecodeBase64(text));
}

std::vector<std::u16string> SplitReplyItems(std::u16string_view text) {
  std::vector<std::u16string> items;
  size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] == kQuote) {
      items.push_back(ReadQuoted(text, pos));
    } else {
      // Without a further separator find gives npos, which min cuts to the text's length, so the
      // last item runs to the end.
      const size_t end = std::min(text.find(kSeparator, pos), text.size());
      items.emplace_back(text.substr(pos, end - pos));
      pos = end;
    }
    // Steps over one separator only, so A=1||B=2 gives three items, the middle one empty. Text
    // directly after a closing quote is left for the next pass as an item of its own.
    if (pos < text.size() && text[pos] == kSeparator) {
      ++pos;
      // The loop ends at the end of the text, so the empty item after a final separator has to be
      // added here.
      if (pos == text.size()) items.emplace_back();
    }
  }
  return items;
}

std::u16string ReplyValue(const std::vector<std::u16string>& items, std::u16string_view name) {
  for (const auto& item : items) {
    const size_t equals = item.find(u'=');
    if (equals != std::u16string::npos &&
        EqualsIgnoringAsciiCase(std::u16string_view(item).substr(0, equals), name))
      return item.substr(equals + 1);
  }
  return {};
}

std::u16string TextBefore(std::u16string_view value, char16_t separator) {
  // When the separator is missing, find gives npos and substr then takes the whole value.
  return std::u16string(value.substr(0, value.find(separator)));
}

std::u16string TextAfter(std::u16string_view value, char16_t separator, bool emptyWhenMissing) {
  const size_t at = value.find(separator);
  if (at == std::u16string_view::npos) return emptyWhenMissing ? u"" : std::u16string(value);
  return std::u16string(value.substr(at + 1));
}

CustInfoRecord ApplyCustInfoReply(const std::vector<std::u16string>& items) {
  auto value = [&](std::u16string_view name) { return ReplyValue(items, name); };
  const std::u16string dbInIp = value(u"DBINIP");
  const std::u16string dbOutIp = value(u"DBOUTIP");
  const std::u16string dbSid = value(u"DBSID");
  const std::u16string ftpOutIp = value(u"FTPOUTIP");

  gs_DbInIp = TextBefore(dbInIp, u':');
  gs_DbOutIp = TextBefore(dbOutIp, u':');
  gs_DbNewIp = TextBefore(dbOutIp, u':');
  gs_DbRealIp = TextBefore(dbOutIp, u':');
  gs_DbInPort = TextAfter(dbInIp, u':', true);
  gs_DbOutPort = TextAfter(dbOutIp, u':', true);
  gs_DbNewPort = TextAfter(dbOutIp, u':', true);
  // DBSID is read as SID@USER/PASSWORD: from ORCL@app/key come the SID ORCL, the user app and the
  // password key.
  gs_DbInSid = TextBefore(dbSid, u'@');
  gs_DbOutSid = TextBefore(dbSid, u'@');
  gs_DbNewSid = TextBefore(dbSid, u'@');
  // Without an "@" the user is taken from the whole value up to "/", while the password below
  // becomes empty.
  gs_DbUser = TextBefore(TextAfter(dbSid, u'@', false), u'/');
  gs_DbPw = TextAfter(TextAfter(dbSid, u'@', true), u'/', true);
  gs_FtpInIp = TextBefore(value(u"FTPINIP"), u':');
  gs_FtpOutIp = TextBefore(ftpOutIp, u':');
  gs_FtpPort = TextAfter(ftpOutIp, u':', true);
  // Must come before the default below: a port of "21/" becomes "21", and a lone "/" becomes empty
  // and so gets 21.
  std::erase(gs_FtpPort, u'/');
  gs_FtpUser = value(u"FTPUSER");
  gs_FtpPass = value(u"FTPPASS");
  gs_FtpAdmin = value(u"FTPUSER");
  gs_FtpAdminPass = value(u"FTPPASS");
  gs_WebInAddr = value(u"WEBINADDR");
  gs_WebOutAddr = value(u"WEBOUTADDR");

  CustInfoRecord record;
  record.version = value(u"VERSION");
  // A reply without a version counts as 8.0, which CheckCustInfo answers with VersionMismatch.
  if (IsBlank(record.version)) record.version = u"8.0";

  // TextAfter gave an empty port where the address had no colon; only then does the default apply.
  if (gs_DbInPort.empty()) gs_DbInPort = u"1521";
  if (gs_DbOutPort.empty()) gs_DbOutPort = u"1521";
  if (gs_FtpPort.empty()) gs_FtpPort = u"21";

  gs_VendorCd = value(u"Vendor_CD");
  record.vendorCd = gs_VendorCd;
  record.vendorNm = value(u"Vendor_NM");
  record.password = value(u"PW");
  return record;
}

Verdict CheckCustInfo(const CustInfoRecord& record, std::u16string_view typedPassword) {
  // The password is compared first, so when both are wrong the verdict is PasswordMismatch.
  if (typedPassword != record.password) return Verdict::PasswordMismatch;
  if (record.version != u"10.0") return Verdict::VersionMismatch;
  return Verdict::Accepted;
}

}  // namespace zorn::login
