// The body's top layer: operations and the frame that runs them (busy and re-entry refusal,
// active state, states and the wait cursor, preparation, failure capture and the result).
#pragma once

#include <memory>
#include <string>

#include "zip/ZXLister.h"

namespace zorn::zip {

class TZXCommand;

// One public operation, run by TZXCommand::Run.
class TZXOperationRoot {
 public:
  virtual ~TZXOperationRoot() = default;
  // 0 or more on success, a negative extended code on failure.
  virtual int Execute(TZXCommand& body) = 0;
  virtual TZXOperOptsSet Needs() const { return {}; }
  virtual TZXOperOptsSet Changes() const { return {}; }
  virtual std::u16string Name() const = 0;
};

// Setting ZipFileName: opens and loads the archive.
class TZXOpSetZipFileName : public TZXOperationRoot {
 public:
  explicit TZXOpSetZipFileName(std::u16string name) : FName(std::move(name)) {}
  int Execute(TZXCommand& body) override;
  TZXOperOptsSet Changes() const override { return {ZorZip}; }
  std::u16string Name() const override { return u"SetZipFileName"; }

 private:
  std::u16string FName;
};

// Setting UseDirOnlyEntries: changes the setting and rebuilds the visible list.
class TZXOpUseDirOnlyEntries : public TZXOperationRoot {
 public:
  explicit TZXOpUseDirOnlyEntries(bool value) : FValue(value) {}
  int Execute(TZXCommand& body) override;
  std::u16string Name() const override { return u"UseDirOnlyEntries"; }

 private:
  bool FValue;
};

class TZXCommand : public TZXLister {
 public:
  explicit TZXCommand(TZXEvents& events);

  // Runs an operation: the first recorded message id, 0 on success, 27 when refused.
  int Run(std::unique_ptr<TZXOperationRoot> op);
  void SetState(TZXStates state);
  bool IsActive() const { return FActive != 0 && !FLoading; }
  void SetActive(bool value);
  bool IsBusy() const { return FState == ZsBusy || FState == ZsReentry; }
  // For setters refused while busy: true (and counted as a re-entry) when busy.
  bool Refused();
  void BeginLoad() { FLoading = true; }
  void Loaded();

  int BusyFlag = 0;
  int FActive = 2;
  TZXStates FState = ZsDisabled;
  int FBlockedCnt = 0;
  bool FLoading = false;
  bool FHaveDelayedName = false;
  std::u16string FDelayedName;
  int FCurWaitCount = 0;
  intptr_t FSaveCursor = 0;

 private:
  void RunSteps(TZXOperationRoot& op);
  void FinishRun();
};

}  // namespace zorn::zip
