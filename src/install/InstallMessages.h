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

// lblFile during the steps of a run.
inline constexpr char16_t kStepSystemDownload[] = u"시스템 파일 다운로드 중....";
inline constexpr char16_t kStepProgramDownload[] = u"ERP프로그램 다운로드 중....";
inline constexpr char16_t kStepSystemInstall[] = u"시스템 파일 설치 중 입니다.";
inline constexpr char16_t kStepProgramInstall[] = u"ERP프로그램 설치 중 입니다.";

}  // namespace zorn::install
