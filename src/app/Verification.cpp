// Verification of the operator's user ID and password against the customer-information
// service, and the file-server reachability check that follows a successful one.
#include "app/CM_Installer10.h"
#include "app/UserVerification.h"

#include <optional>

#include "base/Trim.h"
#include "deploy/InstallLog.h"
#include "login/CustInfoReply.h"
#include "login/CustInfoRequest.h"
#include "login/LoginMessages.h"
#include "login/Reachability.h"
#include "login/SiteCheckSystem.h"
#include "net/http/HttpGet.h"
#include "settings/CM_CVar.h"
#include "settings/CM_GVar.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"
#include "util/Scramble.h"

namespace login = zorn::login;
using zorn::run::NoticeKind;
using zorn::ui::ShowInfo;

void TCMInstaller::EnableInstallPanels(bool enabled) {
  const std::array<zorn::ui::Control*, 11> inOrder{
      pnl_CorpInstall, pnl_ShopInstall, pnl_ScmInstall, pnl_CTIInstall, pnl_ETSInstall,
      lbl_CorpMsg1,    lbl_CorpMsg2,    lbl_ShopMsg1,   lbl_ScmMsg1,    lbl_CtiMsg1,
      lbl_EtsMsg1};
  for (zorn::ui::Control* c : inOrder) c->SetEnabled(enabled);
}

// Asks the service for the customer's record, through the PC's proxy (the log names the
// route); a failed request shows "get error:" and answers nullopt.
static std::optional<std::u16string> RequestCustomerRecord(const std::u16string& id,
                                            const VerificationNotice& notice) {
  auto& app = zorn::ui::Application::Get();
  const auto previous = app.GetCursor();
  zorn::sys::scope_exit restore([&] { app.SetCursor(previous); });
  app.SetCursor(zorn::ui::Cursor::Wait);
  try {
    zorn::net::HttpGetOptions options;
    options.onRoute = [](const zorn::net::ProxyRoute& route) {
      zorn::deploy::LogStep(zorn::net::ProxyRouteLogLine(route));
    };
    return zorn::net::HttpGetText(login::CustInfoUrl(cs_CustInfoBase, id), options);
  } catch (const zorn::Error& e) {
    zorn::deploy::LogStep(u"customer service " + cs_CustInfoBase + u" not reached");
    notice(NoticeKind::Plain, login::MsgGetError(e.Message()));
    return std::nullopt;
  }
}

// The passwords of the record and of the operator, plain and scrambled as the configuration
// file holds them: none of them may reach the installation log.
static void RegisterSecretsWithLog(const std::u16string& password) {
  auto& log = zorn::deploy::InstallLog::Get();
  for (const std::u16string* secret : {&gs_FtpPass, &gs_FtpAdminPass, &gs_DbPw}) {
    log.AddSecret(*secret);
    log.AddSecret(zorn::util::ScrambleText(*secret, gw_ScrambleKey));
  }
  log.AddSecret(password);
}

UserVerification VerifyUser(const std::u16string& id, const std::u16string& password,
                            const VerificationNotice& notice) {
  zorn::deploy::LogStep(u"verification of user " + id);
  UserVerification verification;
  const std::optional<std::u16string> reply = RequestCustomerRecord(id, notice);
  // A request that failed counts as an empty reply.
  if (!reply) verification.result = UserVerification::Result::NoAnswer;
  const auto items = login::SplitReplyItems(login::DecodeBase64Utf8(reply.value_or(u"")));
  if (!login::IsUsableReply(items)) {
    notice(NoticeKind::Info, login::MsgNotVerified(id));
    return verification;
  }
  const login::CustInfoRecord record = login::ApplyCustInfoReply(items);
  RegisterSecretsWithLog(password);
  switch (login::CheckCustInfo(record, password)) {
    case login::Verdict::PasswordMismatch:
      notice(NoticeKind::Info, login::MsgPasswordMismatch(id));
      return verification;
    case login::Verdict::VersionMismatch:
      notice(NoticeKind::Info, login::kMsgVersionMismatch);
      return verification;
    case login::Verdict::Accepted:
      break;
  }
  zorn::deploy::LogStep(u"verified: customer " + record.vendorCd + u" " + record.vendorNm);
  verification.result = UserVerification::Result::Accepted;
  verification.vendorCaption = login::VendorCaption(record.vendorCd, id, record.vendorNm);
  return verification;
}

void TCMInstaller::btn_LoginClick(zorn::ui::Control&) {
  if (lb_Installing) return;  // a login would rewrite the settings the run reads
  if (zorn::IsBlank(txt_UserID->Caption())) return ShowInfo(login::kMsgNoUserId);
  if (zorn::IsBlank(txt_Password->Caption()))
    return ShowInfo(login::MsgNoPassword(txt_UserID->Caption()));
  lbl_Vendor->SetCaption(login::kVendorCaptionNeutral);
  EnableInstallPanels(false);
  const UserVerification verification =
      VerifyUser(txt_UserID->Caption(), txt_Password->Caption(),
                 [](NoticeKind kind, const std::u16string& text) {
                   kind == NoticeKind::Info ? ShowInfo(text) : zorn::ui::ShowPlain(text);
                 });
  switch (verification.result) {
    case UserVerification::Result::NoAnswer:
      lastLogin = LoginOutcome::NoAnswer;
      return;
    case UserVerification::Result::Refused:
      lastLogin = LoginOutcome::Refused;
      return;
    case UserVerification::Result::Accepted:
      break;
  }
  lastLogin = LoginOutcome::Accepted;
  lbl_Vendor->SetCaption(verification.vendorCaption);
  EnableInstallPanels(true);
  ShowInfo(login::MsgVerified(txt_UserID->Caption()));
  CheckFileServer();
  if (li_RepairProgram >= 0) ChooseProgram(li_RepairProgram);  // /REPAIR: no panel to press
}

// One pass: a reachable server ends the check; an unreachable one ends it too, without a
// box (the log has the lines, the panels stay open and the installation run reports the
// server itself). The window never closes because of a failed test.
void TCMInstaller::CheckFileServer() {
  lblFile->SetCaption(login::kMsgCheckingFileServer);
  zorn::ui::Application::Get().ProcessMessages();
  if (CheckSite(gs_FtpPort) && !lb_InnerCorp) {
    pnl_SetupGroup->SendToBack();
    Timer1.SetEnabled(true);
  }
}

bool TCMInstaller::CheckSite(const std::u16string& portText) {
  const login::SitePass pass =
      login::CheckSite(portText, cmb_InOut->ItemIndex() != 0, login::SystemSiteCheckEnv());
  lb_InnerCorp = pass.innerCorp;
  return pass.reachable;
}
