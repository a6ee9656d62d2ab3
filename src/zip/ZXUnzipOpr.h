// The extract operation: selects entries by the include and exclude lists, then for each selected
// entry finds its destination, decides about overwriting, writes it (or tests it) and turns
// each failure into a skip or a stop.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <optional>

#include "fs/FsPort.h"
#include "zip/ZXArgSplitter.h"
#include "zip/ZXCommand.h"
#include "zip/ZXEngine.h"
#include "zip/ZXPaths.h"
#include "zip/ZXReplace.h"
#include "zip/ZXZipBase.h"

namespace zorn::zip {

enum class TZXMergeOpts { ZmoConfirm, ZmoAlways, ZmoNewer, ZmoOlder, ZmoNever, ZmoRename };
using enum TZXMergeOpts;

// Options of one selection: where its entries go and how.
class TZXUnzOpts : public TZXSelectArgs {
 public:
  bool Accept(const TZXEntryReader& entry) const override;
  void Assign(const TZXSelectArgs& other) override;
  std::unique_ptr<TZXUnzOpts> Cloned() const;

  bool FBefore = false;
  uint32_t FDOSDate = 0;
  std::u16string FExcludes;
  std::u16string FFolder;
  bool FJunkDir = false;
  bool FNFlag = false;
  TZXMergeOpts FOvrOpt = ZmoConfirm;
  std::u16string FPassword;
  bool FTFlag = false;
  std::u16string FXArg;
};

// A caller's stream that receives the entry.
class TZXUnzStreamArg : public TZXSelectArgs {
 public:
  explicit TZXUnzStreamArg(TZXStream* stream) : FTheStream(stream) {}
  bool Accept(const TZXEntryReader&) const override { return FTheStream != nullptr; }
  TZXStream* FTheStream;
};

// Extract: runs TZXUnzipOpr::UnzipFiles.
class TZXOpUnzipFiles : public TZXOperationRoot {
 public:
  int Execute(TZXCommand& body) override;
  TZXOperOptsSet Needs() const override { return {ZorFSpecArgs}; }
  TZXOperOptsSet Changes() const override { return {ZorFSpecArgs}; }
  std::u16string Name() const override { return u"Extract"; }
};

class TZXUnzipOpr : public TZXBase {
 public:
  explicit TZXUnzipOpr(TZXCommand& body);

  [[nodiscard]] int UnzipFiles();
  // Decodes an entry into a stream, or only checks it when the sink is null.
  [[nodiscard]] int DecodeEntryToStream(TZXStream* sink, TZXEntryReader& entry);

 private:
  // Selection (ZXUnzipOpr.cpp).
  std::unique_ptr<TZXUnzOpts> SetUnzipOptions();
  int SelectEntries(TZXZipReader& dir);
  bool ApplySwitches(const TZXArgSplitter& sp, TZXZipReader& dir, TZXUnzOpts*& opts,
                     const std::u16string& defaultExcludes);
  int SelectBySpec(TZXZipReader& dir, const std::u16string& pattern, TZXUnzOpts& opts);
  int ExtractSelected(TZXZipReader& dir, int expected);
  int ExtractEach(TZXZipReader& dir, int expected, bool testing);
  int CheckFreeSpace(TZXZipReader& dir);
  void SetCurrentEntry(TZXEntryReader& entry);
  int TestEntry(TZXEntryReader& entry);

  // What became of each entry (ZXUnzipOutcomes.cpp).
  // True when the failure may be skipped (the skip was recorded).
  bool SkipReason(const std::u16string& name, int error);
  void ReportSkip(const std::u16string& name, TZXSkipTypes type, int error);
  // The record of the current entry (its names and destination as far as they are known).
  TZXEntryOutcome CurrentOutcome(TZXEntryAction action) const;
  // The record of an entry that failed with an error: skipped, or written with the error
  // when it is a warning about a file in place.
  TZXEntryOutcome Failed(TZXEntryOutcome outcome, int error);
  // Counts an entry done and hands its record to the component, after the files before it
  // that still wait to take their place: records come in the order of the entries.
  void ReportInOrder(TZXEntryOutcome outcome, const std::u16string& destName = {});
  void Count(const TZXEntryOutcome& outcome, const std::u16string& destName);
  // Moves the written files into place and counts them (or skips them); 0, or the error
  // that ends the operation. Without all, only the group flushed meanwhile is moved and
  // the flush of the group written starts.
  int CommitWritten(bool all);

  // One entry to a file (ZXUnzipEntry.cpp).
  int ExtractEntryToFile(std::u16string& destName, TZXEntryReader& entry, TZXUnzOpts& opts);
  int EntryGate(TZXEntryReader& entry);
  // Where an entry goes: the base folder and the full destination path (joined), and the
  // name it is reported by. askEvent: the name-change event may rename it.
  int Destination(const std::u16string& name, bool isFolder, TZXUnzOpts& opts, bool askEvent,
                  std::u16string& baseDir, std::u16string& joined, std::u16string& destName);
  static std::u16string StoredName(const std::u16string& name, bool junkDir);
  int RenameEntry(std::u16string& name, const std::u16string& baseDir, TZXUnzOpts& opts,
                  bool askEvent);
  int AskNewName(const std::u16string& baseDir, std::u16string& name);
  int CleanEntryName(std::u16string& name);
  int CheckOverwrite(bool& exists, const std::u16string& joined, TZXUnzOpts& opts);

  // Decoding (ZXUnzipDecode.cpp).
  int PrepareEntryData(TZXEntryReader& entry, const std::u16string& selectionPassword);
  int ClaimEntrySpan(TZXEntryReader& entry, const TZipLocalHeader& local);
  int RequestPassword(const std::u16string& entryName);
  int TryPassword(const std::u16string& password);
  int CheckEntryCRC(uint32_t found, uint32_t expected, const std::u16string& entryName);
  void EngineProgress(int64_t count, bool isRead);

  // Writing (ZXUnzipWrite.cpp).
  int WriteEntry(const std::u16string& baseDir, const std::u16string& dest, TZXUnzOpts& opts,
                 bool exists);
  // The base folder (checked once) and the folders of the destination, made where missing.
  int EnterFolders(const std::u16string& baseDir, const std::u16string& dest, bool exists);
  int LinkNotFollowed(const std::u16string& folder);
  bool SetFolderTimes(const std::u16string& folder, const std::u16string& baseDir);
  bool SameAsEntry(const std::u16string& dest);
  void ClearReadOnly(const std::u16string& dest);
  int WriteEntryFile(const std::u16string& dest, TZXUnzOpts& opts);
  int SetFileDetails(TZXSingleFileStream& out, const std::u16string& temp,
                     const std::u16string& dest, bool ntfs);

  TZXCommand& FCmd;
  TZXDecompressor FExtractor;
  std::u16string FZName;
  TZXZipReader* FZReader = nullptr;
  TZXEntryReader* FZRec = nullptr;
  bool AnswerNoAll = false;
  TZXDriveFolders FFolders;
  TZXGuage FGuage;
  std::optional<fs::FolderWalk> FWalk;  // the folders being written in, held
  std::u16string FCheckedBase;          // base folder already checked
  std::u16string FDestName;  // the name the current entry is reported by
  std::u16string FDestPath;  // the current entry's full destination path (when found)
  std::u16string FDestBelow;  // ... and its part below the base folder
  bool FDeferred = false;    // the current entry waits in the group to take its place
  bool FIdentical = false;   // the current entry is already on the disk (a file in use)
  std::optional<TZXContent> FIdenticalContent;  // ... and the bytes found there (digested)
  int FCommitStop = 0;       // a file that could not take its place ends the operation
  TZXReplacer FReplacer;     // last: its files are removed before the rest goes
  std::map<uint64_t, uint64_t> FClaimed;  // archive bytes of the entries decoded: start, end
};

}  // namespace zorn::zip
