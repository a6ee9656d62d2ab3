// Reads the deployment file beside the executable over the built-in deployment values.
#pragma once

#include <string>
#include <vector>

// The window's box when the deployment file is refused; the installer's folder follows.
inline constexpr char16_t kMsgDeploymentFileNotRead[] =
    u"관리자 권한의 설치는 관리자만 바꿀 수 있는 폴더의 배포 설정 파일(zorn_Deploy.ini)만 "
    u"읽습니다.\r이 파일이나 폴더는 다른 사용자도 바꿀 수 있어 설치를 마칩니다. 관리자만 쓸 "
    u"수 있는 폴더로 옮겨 다시 실행하세요.\r";

// Why this run may not read "zorn_Deploy.ini" in `folder` (run::DeploymentFileRefusal with
// the system's facts: elevated, it must be the administrators' alone); empty when it may, or
// when there is none.
std::u16string DeploymentFileRefusedHere(const std::u16string& folder);

// Applies "zorn_Deploy.ini" from `folder` when it exists; returns the rejected entries.
std::vector<std::u16string> LoadDeploymentFile(const std::u16string& folder);
