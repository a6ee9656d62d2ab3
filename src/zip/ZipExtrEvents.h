// The component's side of the events interface (ZXEvents.h): for ZipExtr.cpp, which makes it,
// and ZipExtrEvents.cpp, which implements it.
#pragma once

#include "zip/ZipExtr.h"

namespace zorn::zip {

// Adapts the component to the TZXEvents interface, so that the body's layers can raise events and
// reach the pattern lists without knowing TZipExtractor. It is a private nested class of the
// component, which creates it and hands it to the body by reference. It keeps no state beyond its
// reference to the component, so a handler assigned or removed later takes effect at the next
// call.
class TZipExtractor::TEvents final : public TZXEvents {
 public:
  explicit TEvents(TZipExtractor& component) : z_(component) {}

  std::vector<std::u16string>& SpecArgs() override;
  std::vector<std::u16string>& SpecArgsExcl() override;
  TZXVerbosity Verbosity() const override;
  void Progress(TZXProgressDetails& details) override;
  void Message(int errCode, const std::u16string& text) override;
  bool HasMessage() const override;
  void LoadStr(int ident, std::u16string& text) override;
  bool Dialog(const std::u16string& title, std::u16string& msg, int& result,
              TMsgDlgButtons buttons) override;
  void Tick() override;
  bool CheckTerminate(bool& abort) override;
  void StateChange(TZXStates state, bool& noCursor) override;
  void DirUpdate() override;
  void NewName(int seqNo) override;
  bool Skipped(const std::u16string& forFile, TZXSkipTypes skipType, int& extError) override;
  void ExtractOverwrite(const std::u16string& forFile, bool isOlder, bool& doOverwrite,
                        int dirIndex) override;
  bool HasSetExtName() const override;
  void SetExtName(std::u16string& fileName, const std::u16string& baseDir,
                  bool& isChanged) override;
  void CRC32Error(const std::u16string& forFile, uint32_t foundCRC, uint32_t expectedCRC,
                  bool& doExtract) override;
  bool PasswordError(bool isZipAction, std::u16string& newPassword, const std::u16string& forFile,
                     unsigned& repeatCount, TMsgDlgBtn& action) override;
  void EntryDone(const TZXEntryOutcome& outcome) override;

 private:
  // Not owned: the component owns this object through FEvents and cannot be copied, so the
  // reference stays valid for the object's whole life.
  TZipExtractor& z_;
};

}  // namespace zorn::zip
