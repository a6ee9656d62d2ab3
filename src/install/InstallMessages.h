// The texts the operator sees during an installation run. "\r" is the line break of the
// message boxes.
#pragma once

#include <string>

namespace zorn::install {

inline constexpr char16_t kMsgNoConnection[] =
    u"파일 서버에 연결 할 수 없습니다.\r지속적으로 문제 발생 시 본사에 문의 하시기 바랍니다.\r";
inline constexpr char16_t kMsgLibraryNotFetched[] =
    u"설치 시스템 파일을 받지 못 했습니다. 재 시도 하시기 바랍니다.";
inline constexpr char16_t kMsgRetry[] = u"시스템 설치를 성공 하지 못 했습니다.\r재 시도 하시겠습니까?";
// Where only an administrator may install fonts that last (Windows before 10 version 1809).
inline constexpr char16_t kMsgFontsNeedAdministrator[] =
    u"글꼴을 설치하지 못 했습니다. 이 Windows에서는 관리자만 글꼴을 설치할 수 있습니다.\r"
    u"프로그램 설치 후 관리자 권한으로 다시 실행하세요.";
// Asked after "older release N than the installed M": whether to install it anyway.
inline constexpr char16_t kMsgAllowOlderRelease[] = u"이전 버전을 설치 하시겠습니까?";
// What the operator sees when a stop ends an unpack, as when it ends a download.
inline constexpr char16_t kMsgStopped[] = u"Operation aborted";

// lblFile during the steps of a run.
inline constexpr char16_t kStepSystemDownload[] = u"시스템 파일 다운로드 중....";
inline constexpr char16_t kStepProgramDownload[] = u"ERP프로그램 다운로드 중....";
inline constexpr char16_t kStepSystemInstall[] = u"시스템 파일 설치 중 입니다.";
inline constexpr char16_t kStepProgramInstall[] = u"ERP프로그램 설치 중 입니다.";

}  // namespace zorn::install
