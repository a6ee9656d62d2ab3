// The installer's main window: its controls and components, the button modes, keyboard
// navigation and the small routines the other parts of the installer call.
#pragma once

#include <array>
#include <string>

#include <memory>

#include "net/FtpClient.h"
#include "ui/Button.h"
#include "ui/CheckBox.h"
#include "ui/ComboBox.h"
#include "ui/Edit.h"
#include "ui/Form.h"
#include "ui/ImageList.h"
#include "ui/Label.h"
#include "ui/Panel.h"
#include "ui/Picture.h"
#include "ui/ProgressBar.h"
#include "ui/Timer.h"
#include "run/RunOutcome.h"
#include "run/RunPlan.h"
#include "zip/ZipExtr.h"


// The window's class name, caption and client size.
inline constexpr char16_t kInstallerClass[] = u"TCMInstaller";
inline constexpr char16_t kInstallerCaption[] = u"Tamsel 프로그램 설치";
inline constexpr int kInstallerWidth = 759;
inline constexpr int kInstallerHeight = 423;

// The stop button's two states.
inline constexpr char16_t kStopCaption[] = u"중단(&A)";
inline constexpr char16_t kRetryCaption[] = u"재시도(&R)";
inline constexpr int kStopTag = 0;
inline constexpr int kRetryTag = 1;

// Images of iml_24 that the buttons show.
inline constexpr int kImageLogin = 261;
inline constexpr int kImageStop = 83;
inline constexpr int kImageClose = 239;

class TCMInstaller : public zorn::ui::Form {
 public:
  TCMInstaller();

  // Window routines used by the rest of the installer.
  void SetButtonMode(int mode);
  void ShowStatus(const std::u16string& text);
  std::u16string GetLocalIP();

  // Window events and handlers.
  void FormCreate();
  void FormShow();
  void FormKeyDown(WORD& key, bool shift);
  // A close request during a run stops the run and closes the window once it has ended.
  bool FormCloseQuery();
  void btn_MoveMainClick(zorn::ui::Control& sender);
  void btn_CloseClick(zorn::ui::Control& sender);
  void Timer1Timer();

  // Verification and the reachability check that follows it.
  void btn_LoginClick(zorn::ui::Control& sender);
  void EnableInstallPanels(bool enabled);
  void CheckFileServer();
  bool CheckSite(const std::u16string& portText);

  // Program selection: all install panels and their labels.
  void pnl_CorpInstallClick(zorn::ui::Control& sender);
  // The program's selection as its panel makes it (folders, keys, question), then its run.
  void ChooseProgram(int index);

  // Transfer progress, stop and retry.
  void IdFTP1Status(zorn::net::FtpClient& sender, zorn::net::FtpStatus status,
                    const std::u16string& text);
  void IdFTP1Work(zorn::net::FtpClient& sender, zorn::net::WorkMode mode, int64_t count);
  void IdFTP1WorkBegin(zorn::net::FtpClient& sender, zorn::net::WorkMode mode, int64_t expected);
  void IdFTP1WorkEnd(zorn::net::FtpClient& sender, zorn::net::WorkMode mode);
  void btn_StopClick(zorn::ui::Control& sender);
  // Ends the current transfer: resets the bars and labels and raises the silent abort.
  [[noreturn]] void AbortTransfer();
  // After a stop: bars and labels reset, the request cleared, working mode.
  void ResetAfterStop();

  // Installation run (run/InstallRun.h) with this window as its host: the plan from the
  // settings and the window's choices, the outcome; an installed run closes the window. The
  // retry question is asked inside the run; a run already going starts none.
  zorn::run::RunOutcome RunInstall(int programIndex, bool withoutConnecting);
  // The retry question; true: try again (never while the window is to close).
  bool AskRetry(const std::u16string& question);
  // The plan of a run of the program from the settings and the window's choices.
  zorn::run::RunPlan MakeRunPlan(int programIndex);

  // Remote support: starts the support tool, or opens its download page.
  void btn_RemoteClick(zorn::ui::Control& sender);

  // Upper area.
  zorn::ui::Panel* pnl_SetupGroup = nullptr;
  zorn::ui::Picture* Img_Main = nullptr;
  zorn::ui::ProgressBar* pbFile = nullptr;
  zorn::ui::ProgressBar* pbTotal = nullptr;
  zorn::ui::Label* lblFile = nullptr;
  zorn::ui::Label* lblStatus = nullptr;
  zorn::ui::CheckBox* chk_Passive = nullptr;
  zorn::ui::Label* lbl_Vendor = nullptr;
  zorn::ui::Label* lbl_CorpMsg2 = nullptr;
  zorn::ui::Panel* pnl_CorpInstall = nullptr;
  zorn::ui::Panel* pnl_ShopInstall = nullptr;
  zorn::ui::Panel* pnl_ScmInstall = nullptr;
  zorn::ui::Panel* pnl_CTIInstall = nullptr;
  zorn::ui::Panel* pnl_ETSInstall = nullptr;
  zorn::ui::Label* lbl_CorpMsg1 = nullptr;
  zorn::ui::Label* lbl_ShopMsg1 = nullptr;
  zorn::ui::Label* lbl_ScmMsg1 = nullptr;
  zorn::ui::Label* lbl_CtiMsg1 = nullptr;
  zorn::ui::Label* lbl_EtsMsg1 = nullptr;

  // Bottom strip.
  zorn::ui::Panel* cxGroupBox4 = nullptr;
  zorn::ui::Label* cxLabel8 = nullptr;
  zorn::ui::Edit* txt_UserID = nullptr;
  zorn::ui::Label* cxLabel9 = nullptr;
  zorn::ui::Edit* txt_Password = nullptr;
  zorn::ui::ComboBox* cmb_InOut = nullptr;
  zorn::ui::Label* cxLabel1 = nullptr;
  zorn::ui::Button* btn_Login = nullptr;
  zorn::ui::Button* btn_MoveMain = nullptr;
  zorn::ui::Button* btn_Stop = nullptr;
  zorn::ui::Button* btn_Close = nullptr;
  zorn::ui::Button* btn_Remote = nullptr;

  // Components.
  zorn::net::FtpClient IdFTP1;
  // The archive extractor; the first unpack takes it over (the window holds none after).
  std::unique_ptr<zorn::zip::TZipExtractor> ZipExtractor;
  zorn::ui::Timer Timer1{u"Timer1"};
  zorn::ui::ImageList iml_24{265, 24};

  // The five install panels by index (0 ERP, 1 POS, 2 SCM, 3 CTI, 4 ETS) and their labels.
  std::array<zorn::ui::Panel*, 5> InstallPanels() const;
  std::array<zorn::ui::Label*, 5> InstallLabels() const;

  // True when the registry names the head office as this PC's site.
  bool lb_InnerCorp = false;
  // True while an installation run is going (a selection or a retry press then starts none).
  bool lb_Installing = false;
  // A close request came during the run: the run stops and the window closes after it.
  bool lb_CloseRequested = false;

  // How the last verification ended, for the exit code of an unattended run.
  enum class LoginOutcome { None, NoAnswer, Refused, Accepted };
  LoginOutcome lastLogin = LoginOutcome::None;
  // The desktop link's folder: this user's desktop, or every user's (/ALLUSERS).
  zorn::run::LinkFolder li_LinkFolder = zorn::run::LinkFolder::ThisUser;
  // A folder the run takes its files from when they are there and checked (/SOURCE).
  std::u16string ls_SourceDir;
  // The drive root named on the command line (/ROOT), or empty: the installer's own drive
  // when it is a local fixed one, else the system drive.
  std::u16string ls_RootDir;
  // The release rules of the command line: signed releases only (/REQUIRESIGNED); an older
  // signed release allowed without asking (/ALLOWDOWNGRADE).
  bool lb_RequireSigned = false;
  bool lb_AllowDowngrade = false;
  // The program a repair (/REPAIR) puts right: its selection starts after the verification
  // (-1: none, the operator chooses).
  int li_RepairProgram = -1;

 private:
  void BeginRun();
  void EndRun();
  // The run has installed: the window closes.
  bool lb_RunFinished = false;

  void CreateControls();
  void CreateComponents();
  void CreateSetupGroup();
  void CreateInstallPanels();
  void CreateBottomStrip();
  void BindEvents();
  void BindTransferEvents();
};
