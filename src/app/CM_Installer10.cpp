// The main window's behaviour: creation, showing, button modes, keyboard navigation,
// status line, closing and the idle timer.
#include "app/CM_Installer10.h"

#include "app/Artwork.h"
#include "app/LocalAddress.h"
#include "settings/CM_GVar.h"
#include "settings/RunValues.h"
#include "ui/Application.h"

TCMInstaller::TCMInstaller() : Form(kInstallerClass, u"CMInstaller", kInstallerCaption) {
  artwork::DrawButtonImages(iml_24);
  SetClientSize(kInstallerWidth, kInstallerHeight);
  CenterOnScreen();
  CreateControls();
  CreateComponents();
  BindEvents();
  FormCreate();
}

void TCMInstaller::BindEvents() {
  OnShow = [this] { FormShow(); };
  OnCloseQuery = [this] { return FormCloseQuery(); };
  OnKeyDown = [this](WORD& key, bool shift) { FormKeyDown(key, shift); };
  btn_MoveMain->OnClick = [this](zorn::ui::Control& sender) { btn_MoveMainClick(sender); };
  btn_Close->OnClick = [this](zorn::ui::Control& sender) { btn_CloseClick(sender); };
  btn_Login->OnClick = [this](zorn::ui::Control& sender) { btn_LoginClick(sender); };
  btn_Remote->OnClick = [this](zorn::ui::Control& sender) { btn_RemoteClick(sender); };
  auto selectProgram = [this](zorn::ui::Control& sender) { pnl_CorpInstallClick(sender); };
  for (zorn::ui::Control* c : InstallPanels()) c->OnClick = selectProgram;
  for (zorn::ui::Control* c : InstallLabels()) c->OnClick = selectProgram;
  lbl_CorpMsg2->OnClick = selectProgram;
  Timer1.SetEnabled(false);
  Timer1.SetInterval(1);
  Timer1.OnTimer = [this] { Timer1Timer(); };
  BindTransferEvents();
}

std::array<zorn::ui::Panel*, 5> TCMInstaller::InstallPanels() const {
  return {pnl_CorpInstall, pnl_ShopInstall, pnl_ScmInstall, pnl_CTIInstall, pnl_ETSInstall};
}

std::array<zorn::ui::Label*, 5> TCMInstaller::InstallLabels() const {
  return {lbl_CorpMsg1, lbl_ShopMsg1, lbl_ScmMsg1, lbl_CtiMsg1, lbl_EtsMsg1};
}

// The window's components with their design-time settings.
void TCMInstaller::CreateComponents() {
  ZipExtractor = std::make_unique<zorn::zip::TZipExtractor>();
  ZipExtractor->SetConfirmErase(false);
}

void TCMInstaller::FormCreate() {
  gs_ExeDir = ExecutableFolder();
  chk_Passive->SetChecked(gb_FtpPassive);
  SetButtonMode(0);
}

void TCMInstaller::FormShow() {
  cxLabel1->SetCaption(u"IP : " + GetLocalIP() +
                       u" (설치하는 PC가 서버와 같은 네트웍 대역에 있는 경우 내부를 선택하세요.)");
}

void TCMInstaller::SetButtonMode(int mode) {
  switch (mode) {
    case 0: {  // idle
      // While a run goes ("처음화면" pressed during it) the stop button stays the run's: it
      // still stops the run, and a stop already asked for is not forgotten. "종료", enabled
      // here, then stops the run and closes the window (FormCloseQuery).
      const bool runGoing = lb_Installing;
      btn_MoveMain->SetEnabled(false);
      if (!runGoing) btn_Stop->SetEnabled(false);
      btn_Close->SetEnabled(true);
      if (!runGoing) {
        gb_StopRequested = false;
        btn_Stop->SetCaption(kStopCaption);
        btn_Stop->SetTag(kStopTag);
      }
      pnl_SetupGroup->BringToFront();
      break;
    }
    case 1:  // working
      btn_MoveMain->SetEnabled(true);
      btn_Stop->SetEnabled(true);
      btn_Close->SetEnabled(true);
      pnl_SetupGroup->BringToFront();
      break;
    case 2:  // transferring: the window cannot be closed from the button
      btn_MoveMain->SetEnabled(true);
      btn_Stop->SetEnabled(true);
      btn_Close->SetEnabled(false);
      break;
    default:
      break;
  }
}

void TCMInstaller::ShowStatus(const std::u16string& text) {
  lblStatus->SetCaption(text);
  zorn::ui::Application::Get().ProcessMessages();
}

std::u16string TCMInstaller::GetLocalIP() { return LocalIPv4Address(); }

void TCMInstaller::FormKeyDown(WORD& key, bool /*shift*/) {
  if (key != VK_RETURN && key != VK_UP && key != VK_DOWN) return;
  zorn::ui::Control* focused = ActiveControl();
  if (!focused) return;
  SelectNext(focused, key != VK_UP);
  if (key == VK_DOWN) key = 0;  // Down only moves the focus; Enter and Up reach the control
}

void TCMInstaller::btn_MoveMainClick(zorn::ui::Control&) { SetButtonMode(0); }

void TCMInstaller::btn_CloseClick(zorn::ui::Control&) { Close(); }

void TCMInstaller::Timer1Timer() {
  Timer1.SetEnabled(false);
  SetButtonMode(0);
}
