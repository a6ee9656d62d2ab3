// The main window's layout: every control at its place with its text, initial state and
// tab order.
#include "app/Artwork.h"
#include "app/CM_Installer10.h"
#include "settings/CM_GVar.h"

using zorn::ui::Button;
using zorn::ui::CheckBox;
using zorn::ui::ComboBox;
using zorn::ui::Cursor;
using zorn::ui::Edit;
using zorn::ui::Label;
using zorn::ui::Panel;
using zorn::ui::Picture;
using zorn::ui::ProgressBar;

namespace {

// Upper area and bottom strip.
constexpr int kSetupGroupHeight = 337;
// Used three ways: the strip's left edge, its gap below the setup group, and the same space at the
// right, which is why the width loses it twice.
constexpr int kStripMargin = 3;
constexpr int kStripHeight = 80;
// The first row's left edges in CreateBottomStrip are 80 apart (399, 479, 559, 639), so the
// buttons touch; a wider button would cover its neighbour.
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 29;
constexpr int kEditHeight = 21;

constexpr zorn::ui::Color kBarColor = RGB(103, 171, 222);
constexpr zorn::ui::Color kPanelBorder = RGB(0, 0, 255);
constexpr zorn::ui::Color kPanelFill = RGB(250, 252, 255);

// The five install panels: Tag, panel, top, caption, label, label top, label caption.
struct InstallPanelLayout {
  // Serves both as the index into the member arrays of CreateInstallPanels and as the program
  // index that a click passes on to ChooseProgram.
  int tag;
  const char16_t* panel;
  // Relative to the setup group. Rows are 39 apart and a panel is 37 high, which leaves 2 pixels
  // between them: the first ends at 47 + 37 = 84, the second starts at 86.
  int top;
  const char16_t* caption;
  const char16_t* label;
  // Relative to the panel, since the label is its child.
  int labelTop;
  const char16_t* labelCaption;
};

constexpr InstallPanelLayout kInstallPanels[] = {
    {0, u"pnl_CorpInstall", 47, u" [zorn_ERP]   본사 프로그램 설치(v10.0)", u"lbl_CorpMsg1", 16,
     u"  ▶▶▶ 마우스로 이곳을 클릭하세요 ◀◀◀   본사 시스템(영업/물류/자재/생산)을 설치 하기 위해 선택 합니다."},
    {1, u"pnl_ShopInstall", 86, u" [zorn_POS]   매장 프로그램 설치(v10.0)", u"lbl_ShopMsg1", 16,
     u"  ▶▶▶ 마우스로 이곳을 클릭하세요 ◀◀◀  매장 시스템(포스)을 설치 하기 위해 선택 합니다."},
    {2, u"pnl_ScmInstall", 125, u" [zorn_SCM]   SCM 프로그램 설치(v10.0)", u"lbl_ScmMsg1", 15,
     u"  ▶▶▶ 마우스로 이곳을 클릭하세요 ◀◀◀   SCM 시스템(공급망관리)을 설치 하기 위해 선택 합니다."},
    {3, u"pnl_CTIInstall", 164, u" [zorn_CTI]   CTI 프로그램 설치(v10.0)", u"lbl_CtiMsg1", 15,
     u"  ▶▶▶ 마우스로 이곳을 클릭하세요 ◀◀◀   CTI 시스템(CRM서비스)을 설치 하기 위해 선택 합니다. "},
    {4, u"pnl_ETSInstall", 203, u" [zorn_ETS]   ETS 프로그램 설치(v9.0)", u"lbl_EtsMsg1", 15,
     u"  ▶▶▶ 마우스로 이곳을 클릭하세요 ◀◀◀   ETS 시스템(ETS서비스)을 설치 하기 위해 선택 합니다. "},
};

// 22 + 700 = 722, the same right edge as the progress bars (110 + 612) and the right-aligned
// labels under them.
constexpr int kInstallPanelLeft = 22;
constexpr int kInstallPanelWidth = 700;
constexpr int kInstallPanelHeight = 37;
constexpr int kInstallLabelLeft = 45;

}  // namespace

void TCMInstaller::CreateControls() {
  SetColor(zorn::ui::kWhite);
  // The bottom strip comes first in the tab order, so the user ID has the focus at start.
  CreateBottomStrip();
  CreateSetupGroup();
  // Set only now because both panels must exist first; each Create function fills in its own
  // pointer.
  cxGroupBox4->SetTabOrder(0);
  pnl_SetupGroup->SetTabOrder(1);
}

void TCMInstaller::CreateSetupGroup() {
  pnl_SetupGroup = Add<Panel>(u"pnl_SetupGroup");
  pnl_SetupGroup->SetBounds(0, 0, kInstallerWidth, kSetupGroupHeight);
  pnl_SetupGroup->SetColor(zorn::ui::kWhite);

  Img_Main = pnl_SetupGroup->Add<Picture>(u"Img_Main");
  Img_Main->SetBounds(2, 2, 755, 333);
  // The picture is requested at the exact size of the control's bounds, so change both together.
  Img_Main->SetBitmap(artwork::BackgroundPicture(755, 333));
  Img_Main->SendToBack();  // the other controls of the group lie on the picture

  pbFile = pnl_SetupGroup->Add<ProgressBar>(u"pbFile");
  pbFile->SetBounds(110, 247, 612, 17);
  pbTotal = pnl_SetupGroup->Add<ProgressBar>(u"pbTotal");
  pbTotal->SetBounds(110, 263, 612, 17);
  for (ProgressBar* bar : {pbFile, pbTotal}) {
    bar->SetBarColor(kBarColor);
    bar->SetColor(zorn::ui::kSkyBlue);
  }

  lblFile = pnl_SetupGroup->Add<Label>(u"lblFile");
  lblFile->Place(674, 282);
  // The run replaces this caption with step texts and file names of varying length; the fixed edge
  // at 722 keeps them in line with the bars.
  lblFile->SetRightAligned(722);
  lblFile->SetCaption(u"설치정보");
  lblStatus = pnl_SetupGroup->Add<Label>(u"lblStatus");
  lblStatus->Place(674, 298);
  lblStatus->SetRightAligned(722);
  lblStatus->SetCaption(u"설치상태");

  // Read when the run connects and again when it sets up its file transfers, so it decides the FTP
  // mode of both.
  chk_Passive = pnl_SetupGroup->Add<CheckBox>(u"chk_Passive");
  chk_Passive->SetBounds(10, 247, 96, 17);
  chk_Passive->SetCaption(u"Passive Mode");

  // More than decoration: ChooseProgram hands this label's current caption to the configuration
  // file's inputs, so a changed text changes what a selection passes on.
  lbl_Vendor = pnl_SetupGroup->Add<Label>(u"lbl_Vendor");
  lbl_Vendor->SetFontColor(zorn::ui::HighlightColor());
  lbl_Vendor->SetCaption(u"◈ 사용자 확인 후 프로그램 설치를 클릭 해 주세요.");
  lbl_Vendor->Place(22, 12);

  lbl_CorpMsg2 = pnl_SetupGroup->Add<Label>(u"lbl_CorpMsg2");
  lbl_CorpMsg2->SetCursor(Cursor::Hand);
  lbl_CorpMsg2->SetCaption(u"◈ 설치를 완료 한 후에 바탕화면에 아이콘이 생성되며, 프로그램 실행이 됩니다.");
  lbl_CorpMsg2->Place(22, 304);
  lbl_CorpMsg2->SetEnabled(false);

  CreateInstallPanels();
  // Repeated now that the install panels exist, so that the picture ends up beneath them too.
  Img_Main->SendToBack();
}

// Builds each panel with its label from one table row and stores both in the window's named
// members through pointers to members.
void TCMInstaller::CreateInstallPanels() {
  // The order must follow the tags in kInstallPanels: tag 2 picks pnl_ScmInstall here and
  // lbl_ScmMsg1 below.
  Panel* TCMInstaller::*panels[] = {&TCMInstaller::pnl_CorpInstall, &TCMInstaller::pnl_ShopInstall,
                                    &TCMInstaller::pnl_ScmInstall, &TCMInstaller::pnl_CTIInstall,
                                    &TCMInstaller::pnl_ETSInstall};
  Label* TCMInstaller::*labels[] = {&TCMInstaller::lbl_CorpMsg1, &TCMInstaller::lbl_ShopMsg1,
                                    &TCMInstaller::lbl_ScmMsg1, &TCMInstaller::lbl_CtiMsg1,
                                    &TCMInstaller::lbl_EtsMsg1};
  for (const auto& layout : kInstallPanels) {
    Panel* panel = pnl_SetupGroup->Add<Panel>(layout.panel);
    panel->SetBounds(kInstallPanelLeft, layout.top, kInstallPanelWidth, kInstallPanelHeight);
    panel->SetColor(kPanelFill);
    panel->SetFrame(kPanelBorder);
    panel->SetCaption(layout.caption);
    panel->SetCursor(Cursor::Hand);
    // The label gets no tag of its own: ProgramIndexOf takes a label's index from its parent, this
    // panel.
    panel->SetTag(layout.tag);
    // Panel and label both start disabled, as either can be the sender of a click that chooses a
    // program.
    panel->SetEnabled(false);

    Label* label = panel->Add<Label>(layout.label);
    label->SetCaption(layout.labelCaption);
    label->Place(kInstallLabelLeft, layout.labelTop);
    label->SetCursor(Cursor::Hand);
    label->SetHotColor(zorn::ui::kBlue);
    label->SetEnabled(false);

    // Indexed by tag, not by row position, and without a range check: tags must stay unique and
    // within 0 to 4, and a new program needs an entry in both arrays as well as a row.
    this->*panels[layout.tag] = panel;
    this->*labels[layout.tag] = label;
  }
}

void TCMInstaller::CreateBottomStrip() {
  cxGroupBox4 = Add<Panel>(u"cxGroupBox4");
  // The top is 337 + 3 = 340, so the strip ends at 420.
  cxGroupBox4->SetBounds(kStripMargin, kSetupGroupHeight + kStripMargin,
                         kInstallerWidth - 2 * kStripMargin, kStripHeight);
  cxGroupBox4->SetColor(zorn::ui::kWhite);

  cxLabel8 = cxGroupBox4->Add<Label>(u"cxLabel8");
  cxLabel8->SetCaption(u"사용자");
  cxLabel8->Place(6, 8);

  txt_UserID = cxGroupBox4->Add<Edit>(u"txt_UserID", zorn::ui::EditOptions{.upperCase = true});
  txt_UserID->SetBounds(64, 7, 110, kEditHeight);
  txt_UserID->SetTabOrder(0);

  cxLabel9 = cxGroupBox4->Add<Label>(u"cxLabel9");
  cxLabel9->SetCaption(u"비밀번호");
  cxLabel9->Place(190, 8);

  txt_Password = cxGroupBox4->Add<Edit>(u"txt_Password", zorn::ui::EditOptions{.password = true});
  txt_Password->SetBounds(248, 7, 110, kEditHeight);
  txt_Password->SetTabOrder(1);

  cmb_InOut = cxGroupBox4->Add<ComboBox>(u"cmb_InOut");
  cmb_InOut->SetBounds(64, 36, 110, 22);
  // The order carries meaning: ChooseFileServer takes gs_FtpOutIp for index 0 and gs_FtpInIp for
  // anything else. The box's caption also goes into the configuration inputs of a selection.
  cmb_InOut->SetItems({u"외부", u"내부"});
  cmb_InOut->SetItemIndex(0);
  cmb_InOut->SetTabOrder(2);

  cxLabel1 = cxGroupBox4->Add<Label>(u"cxLabel1");
  cxLabel1->SetFontColor(zorn::ui::HighlightColor());
  cxLabel1->SetCaption(u"◈ 설치하는 Local 에 서버가 있는 경우 내부를 선택하세요.");
  cxLabel1->Place(180, 38);

  struct ButtonLayout {
    // Says which member of the window receives the created button.
    Button* TCMInstaller::*member;
    const char16_t* name;
    int left, top;
    const char16_t* caption;
    int image;  // -1: none
    // Continues after the two edits (0 and 1) and the combo box (2) of the same strip.
    int tabOrder;
  };
  const ButtonLayout buttons[] = {
      {&TCMInstaller::btn_Login, u"btn_Login", 399, 3, u"확인(&A)", kImageLogin, 3},
      {&TCMInstaller::btn_MoveMain, u"btn_MoveMain", 479, 3, u"처음화면", -1, 4},
      {&TCMInstaller::btn_Stop, u"btn_Stop", 559, 3, kStopCaption, kImageStop, 5},
      {&TCMInstaller::btn_Close, u"btn_Close", 639, 3, u"종료(&X)", kImageClose, 6},
      {&TCMInstaller::btn_Remote, u"btn_Remote", 639, 38, u"원격지원", -1, 10},
  };
  for (const auto& b : buttons) {
    Button* button = cxGroupBox4->Add<Button>(b.name);
    button->SetBounds(b.left, b.top, kButtonWidth, kButtonHeight);
    button->SetCaption(b.caption);
    if (b.image >= 0) button->SetImage(&iml_24, b.image);
    button->SetTabOrder(b.tabOrder);
    this->*b.member = button;
  }
  // Has to follow the loop, which sets btn_Stop. RunSteps restores this tag together with
  // kStopCaption at the start of each run, so the button begins in the same state here.
  btn_Stop->SetTag(kStopTag);
}
