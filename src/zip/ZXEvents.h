// What the extractor's layers tell the component and ask of it: its events, and its lists of
// entry patterns. The component (TZipExtractor) implements this; the layers below it
// know nothing else of it. Also the record of what became of one entry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fs/FsPort.h"
#include "zip/ZXDigest.h"
#include "zip/ZXTypes.h"

namespace zorn::zip {

class TZXProgressDetails;

// What became of one entry of an extraction.
enum class TZXEntryAction {
  Written,    // its file (or folder) is on the disk, new
  Identical,  // its file was already on the disk, held by a program: left as it was
  Tested,     // checked only (ExtrTest): nothing written
  Skipped,    // not written: error, skip and reason say why
};

struct TZXEntryOutcome {
  std::u16string stored;  // the entry's name in the archive
  std::u16string name;    // its destination below the base folder ("dir\file"); empty when
                          // it went elsewhere (an absolute name) or to a stream
  std::u16string path;    // the full path written, or meant to be; empty when none was found
  TZXEntryAction action = TZXEntryAction::Written;
  bool folder = false;  // a folder entry
  // Written: where the new file is when the old one was in use (the restart completes it).
  fs::Placement placement = fs::Placement::InPlace;
  // Skipped (and Written with a warning: its time or attributes not set): the message id,
  // the kind of skip and the text of the reason.
  int error = 0;
  TZXSkipTypes skip = StNoSkip;
  std::u16string reason;
  // Written and Identical, when the body has a digester factory: the bytes of the file.
  std::optional<TZXContent> content;
};

class TZXEvents {
 public:
  virtual ~TZXEvents() = default;

  // The entry patterns to include and exclude; an operation reads them when it starts
  // and leaves its results in them (see TZXCommand::Run).
  virtual std::vector<std::u16string>& SpecArgs() = 0;
  virtual std::vector<std::u16string>& SpecArgsExcl() = 0;
  virtual TZXVerbosity Verbosity() const = 0;

  // The events. A handler that is not there changes nothing; those whose absence the layers
  // must tell apart answer whether a handler took the call.
  virtual void Progress(TZXProgressDetails& details) = 0;
  virtual void Message(int errCode, const std::u16string& text) = 0;
  virtual bool HasMessage() const = 0;
  virtual void LoadStr(int ident, std::u16string& text) = 0;
  virtual bool Dialog(const std::u16string& title, std::u16string& msg, int& result,
                      TMsgDlgButtons buttons) = 0;
  virtual void Tick() = 0;
  virtual bool CheckTerminate(bool& abort) = 0;
  virtual void StateChange(TZXStates state, bool& noCursor) = 0;
  virtual void DirUpdate() = 0;
  virtual void NewName(int seqNo) = 0;
  virtual bool Skipped(const std::u16string& forFile, TZXSkipTypes skipType, int& extError) = 0;
  virtual void ExtractOverwrite(const std::u16string& forFile, bool isOlder, bool& doOverwrite,
                                int dirIndex) = 0;
  virtual bool HasSetExtName() const = 0;
  virtual void SetExtName(std::u16string& fileName, const std::u16string& baseDir,
                          bool& isChanged) = 0;
  virtual void CRC32Error(const std::u16string& forFile, uint32_t foundCRC, uint32_t expectedCRC,
                          bool& doExtract) = 0;
  virtual bool PasswordError(bool isZipAction, std::u16string& newPassword,
                             const std::u16string& forFile, unsigned& repeatCount,
                             TMsgDlgBtn& action) = 0;
  // One record per entry acted on, in the order the entries were done.
  virtual void EntryDone(const TZXEntryOutcome& outcome) = 0;
};

}  // namespace zorn::zip
