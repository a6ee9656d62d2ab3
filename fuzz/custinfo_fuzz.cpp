// libFuzzer target: a customer-information reply as the service sends it (Base64 of UTF-8),
// decoded, split into its "|"-separated items with their quoting, looked up by name, applied
// to the connection settings and checked against a password. The first byte chooses whether
// the rest is the encoded reply or already the decoded text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/utf.h"
#include "login/CustInfoReply.h"

using namespace zorn::login;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::u16string text;
  if (data[0] & 1) {
    text = zorn::Utf8ToUtf16(rest);
  } else {
    text.assign(rest.begin(), rest.end());  // the service's text, one code unit per byte
    text = DecodeBase64Utf8(text);
  }
  const std::vector<std::u16string> items = SplitReplyItems(text);
  size_t length = 0;
  for (const auto& item : items) length += item.size();
  if (length > text.size()) __builtin_trap();  // items never hold more than the text
  for (const char16_t* name : {u"FTPINIP", u"DBSID", u"PW", u"VERSION", u""}) {
    const std::u16string value = ReplyValue(items, name);
    (void)TextBefore(value, u':');
    (void)TextAfter(value, u':', true);
    (void)TextAfter(value, u'@', false);
  }
  if (!IsUsableReply(items)) return 0;
  const CustInfoRecord record = ApplyCustInfoReply(items);
  (void)CheckCustInfo(record, u"Demo1234");
  (void)CheckCustInfo(record, record.password);
  return 0;
}
