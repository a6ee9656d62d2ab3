// The request address: the reversed ID, percent-encoded as UTF-8.
#include <gtest/gtest.h>

#include "base/utf.h"
#include "login/CustInfoRequest.h"

namespace {

TEST(CustInfoUrlTest, ReversedAndPercentEncoded) {
  struct {
    std::u16string id;
    std::u16string query;
  } cases[] = {
      {u"ABC12", u"21CBA"},
      {u" AB", u"BA%20"},  // a leading blank is sent at the end
      {u"관리자 1", u"1%20%EC%9E%90%EB%A6%AC%EA%B4%80"},
      {u"A&B=C+D%#", u"%23%25D%2BC%3DB%26A"},  // nothing can end or extend the query
      {u"", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(zorn::Utf16ToUtf8(c.id));
    EXPECT_EQ(zorn::login::CustInfoUrl(u"http://127.0.0.1:8080", c.id),
              u"http://127.0.0.1:8080/OnlineAS/asp/GetCustInfo.asp?ID=" + c.query);
  }
}

}  // namespace
