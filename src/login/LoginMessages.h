// The texts the operator sees while logging in and while the file server is checked.
// "\r" is the line break of the message boxes.
#pragma once

#include <string>
#include <string_view>

namespace zorn::login {

inline constexpr char16_t kMsgNoUserId[] = u"사용자 ID를 입력하지 않았습니다..";
inline constexpr char16_t kVendorCaptionNeutral[] = u"◈사용자 확인 후 프로그램 설치를 클릭 해 주세요.";
inline constexpr char16_t kMsgVersionMismatch[] =
    u"사용자 버전이 일치 하지 않습니다.\r\r설치하시는 ERP Version을 확인하십시요.";
inline constexpr char16_t kMsgCheckingFileServer[] =
    u"설치 시스템 접속 체크 중 입니다. 잠시만 기다리세요...";

inline std::u16string MsgNoPassword(std::u16string_view id) {
  return std::u16string(id) + u"님 비밀번호를 입력하지 않았습니다..";
}
// Shown in the plain message box when the request fails.
inline std::u16string MsgGetError(std::u16string_view error) {
  return u"get error:" + std::u16string(error);
}
inline std::u16string MsgNotVerified(std::u16string_view id) {
  return std::u16string(id) + u"님 사용자 인증을 할 수 없습니다.";
}
inline std::u16string MsgPasswordMismatch(std::u16string_view id) {
  return std::u16string(id) + u"님 비밀번호가 일치 하지 않습니다.\r\r비밀번호는 대소문자를 확인합니다.";
}
inline std::u16string MsgVerified(std::u16string_view id) {
  return u"사용자 인증에 성공 했습니다.\r" + std::u16string(id) + u"님 설치 프로그램을 선택 하세요";
}
// The caption of lbl_Vendor after a successful verification.
inline std::u16string VendorCaption(std::u16string_view vendorCd, std::u16string_view id,
                                    std::u16string_view vendorNm) {
  return u"[" + std::u16string(vendorCd) + u"/" + std::u16string(id) + u"] " +
         std::u16string(vendorNm);
}

}  // namespace zorn::login
