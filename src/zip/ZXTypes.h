// Enumerations and small set types of the extractor's public surface: states, options,
// encodings, skip kinds, verbosity, progress kinds, dialog buttons and modal results.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace zorn::zip {

// A set of enumeration values (at most 32), as the component's option properties use.
template <typename E>
class TSet {
 public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> items) {
    for (E e : items) bits_ |= Bit(e);
  }
  static constexpr TSet FromBits(uint32_t bits) {
    TSet s;
    s.bits_ = bits;
    return s;
  }
  constexpr bool Has(E e) const { return (bits_ & Bit(e)) != 0; }
  constexpr TSet& Include(E e) {
    bits_ |= Bit(e);
    return *this;
  }
  constexpr TSet& Exclude(E e) {
    bits_ &= ~Bit(e);
    return *this;
  }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr uint32_t Bits() const { return bits_; }
  constexpr bool operator==(const TSet&) const = default;

 private:
  static constexpr uint32_t Bit(E e) { return uint32_t{1} << static_cast<unsigned>(e); }
  uint32_t bits_ = 0;
};

enum class TZXStates { ZsDisabled, ZsIdle, ZsReentered, ZsBusy, ZsReentry };
using enum TZXStates;

enum class TZXExtrOptsEnum {
  ExtrDirNames,
  ExtrOverWrite,
  ExtrFreshen,
  ExtrUpdate,
  ExtrTest,
  ExtrForceDirs,
  ExtrNTFS,
  ExtrSafe
};
using enum TZXExtrOptsEnum;
using TZXExtrOpts = TSet<TZXExtrOptsEnum>;

enum class TZXEncodingOpts { ZeoAuto, ZeoNone, ZeoOEM, ZeoUTF8, ZeoUPath };
using enum TZXEncodingOpts;

enum class TZXSkipTypes {
  StNoSkip,
  StOnFreshen,
  StNoOverwrite,
  StFileExists,
  StBadPassword,
  StBadName,
  StCompressionUnknown,
  StUnknownZipHost,
  StZipFileFormatWrong,
  StGeneralExtractError,
  StUser,
  StCannotDo,
  StNotFound,
  StNoShare,
  StNoAccess,
  StNoOpen,
  StDupName,
  StReadError,
  StSizeChange,
  StNothingToDo,
  StCRCError,
  StPathError,
  StWarning
};
using enum TZXSkipTypes;
using TZXSkipAborts = TSet<TZXSkipTypes>;

enum class TZXVerbosity { ZvOff, ZvVerbose, ZvTrace, ZvNoisy };
using enum TZXVerbosity;

enum class TZipShowProgress { ZspNone, ZspFull, ZspExtra };
using enum TZipShowProgress;

enum class TZXtraProgress {
  ZxArchive,
  ZxCopyZip,
  ZxSFX,
  ZxHeader,
  ZxFinalise,
  ZxCopying,
  ZxCentral,
  ZxChecking,
  ZxLoading,
  ZxJoining,
  ZxSplitting,
  ZxWriting,
  ZxPreCalc,
  ZxProcessing,
  ZxMerging
};
using enum TZXtraProgress;

enum class TZXOperOpts { ZorFSpecArgs, ZorZip };
using enum TZXOperOpts;
using TZXOperOptsSet = TSet<TZXOperOpts>;

// How a directory load tells the lister about the entries it reads.
enum class TZCChanges { ZccBegin, ZccAdd, ZccEnd };
using enum TZCChanges;

enum class TZXReloads { ZlrNone, ZlrClear, ZlrLoaded, ZlrReload, ZlrAny };
using enum TZXReloads;

enum class TZXLoadOpts { ZloNoLoad, ZloFull, ZloSilent };
using enum TZXLoadOpts;

enum class TZXSelects { ZzsClear, ZzsSet, ZzsToggle };
using enum TZXSelects;

enum class TZipFileSigs { ZfsNone, ZfsLocal, ZfsMulti, ZfsDOS };
using enum TZipFileSigs;

enum class TZipNumberScheme { ZnsNone, ZnsVolume, ZnsName, ZnsExt };
using enum TZipNumberScheme;

// Dialog buttons and the modal results they close a box with.
enum class TMsgDlgBtn {
  mbYes,
  mbNo,
  mbOK,
  mbCancel,
  mbAbort,
  mbRetry,
  mbIgnore,
  mbAll,
  mbNoToAll,
  mbYesToAll,
  mbHelp,
  mbClose
};
using enum TMsgDlgBtn;
using TMsgDlgButtons = TSet<TMsgDlgBtn>;

inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;
inline constexpr int mrAbort = 3;
inline constexpr int mrRetry = 4;
inline constexpr int mrIgnore = 5;
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;
inline constexpr int mrAll = 12;
inline constexpr int mrNoToAll = 13;
inline constexpr int mrYesToAll = 14;

// Kinds of box, carried in bits 16 to 18 of a dialog context (the low 16 bits are the
// help context).
enum class TZXDialogKind { Warning, Error, Information, Confirmation, Password };
inline constexpr int DialogContext(TZXDialogKind kind, int help) {
  return (static_cast<int>(kind) << 16) | (help & 0xFFFF);
}
inline constexpr int ZX_ErrorContext = DialogContext(TZXDialogKind::Information, 10000);
inline constexpr int ZX_PasswordContext = DialogContext(TZXDialogKind::Password, 10003);

}  // namespace zorn::zip
