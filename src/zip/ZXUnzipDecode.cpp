// Decoding one entry: its local header, the engine set up for it, the password sources in
// their order, the CRC check, progress with cancellation, and decoding into a stream.
#include <iterator>

#include "zip/ZXPort.h"
#include "zip/ZXUnzipOpr.h"

namespace zorn::zip {
namespace {

constexpr int ZX_UNIT = 14;

}  // namespace

// Leaves the archive positioned at the first byte of the entry's data: the fixed part of the
// header is read first, then the name and extra field together. PrepareEntryData relies on that
// position, as the engine reads on from there.
int TZXEntryReader::SeekLocalData(TZipLocalHeader& local, std::string_view centralName) {
  TZXZipDirectory& file = FMyFile;
  if (FBody.IsTrace()) {
    FBody.TraceFmt(u"Seeking local header, FileName=%s, Disk=%d, Offset=%d",
                   {FileName(), int64_t{StartOnDisk()}, static_cast<int64_t>(RelOffLocalHdr())});
  }
  if (!file.IsOpen()) return ZX_PREP(FBody, ZS_FileOpen, file.FArchiveName);
  auto unreadable = [&] {
    FBody.Inform(u"could not read local header: " + FileName());
    return ZX_ERR(ZS_LOHBadRead);
  };
  try {
    file.SeekDisk(static_cast<int>(StartOnDisk()), false);
    const uint64_t offset = RelOffLocalHdr();
    // The offset is unsigned and comes from the archive, so a value above INT64_MAX would turn
    // negative in the cast; it is refused before the seek.
    if (offset > static_cast<uint64_t>(INT64_MAX) ||
        file.Seek(static_cast<int64_t>(offset), 0) < 0) {
      return unreadable();
    }
    uint8_t raw[LocalHeaderSize];
    if (file.Read(raw, LocalHeaderSize) != LocalHeaderSize) return unreadable();
    local = TZipLocalHeader::Parse(raw);
    if (local.HeaderSig != LocalFileHeaderSig) return unreadable();
    // The lengths come from the local header, not the central directory, since the two may differ,
    // above all in the extra field. Both parts may be empty; then nothing is read.
    std::string variable(size_t{local.FileNameLen} + local.ExtraLen, '\0');
    const auto n = static_cast<int64_t>(variable.size());
    if (n && file.Read(variable.data(), n) != n) return unreadable();
    // A name that differs is reported but does not stop the entry; the extraction goes on under
    // the name from the central directory.
    if (std::string_view(variable).substr(0, local.FileNameLen) != centralName) {
      FBody.Inform(u"local header name different: " + FileName());
    }
    return 0;
  } catch (const EZXAbort&) {
    // A cancellation must reach the callers as an exception. Turned into a return code, it would
    // look like the failure of one entry and the loop might go on to the next.
    throw;
  } catch (const EZXError& e) {
    return e.ExtErr();
  } catch (const std::exception&) {
    return ZX_ERR(ZS_UnknownError);
  }
}

// An entry's local header and data lie before the central directory and apart from those of
// the entries decoded before it. Entries that share their data with others are the stuff of
// archives that inflate to far more than they seem to hold; they are refused.
int TZXUnzipOpr::ClaimEntrySpan(TZXEntryReader& entry, const TZipLocalHeader& local) {
  const TZXZipReader& dir = *FZReader;
  if (dir.FTotalDisks > 1 || dir.FIsMultiPart) return 0;  // offsets count within each part
  const auto directory = static_cast<uint64_t>(dir.FCentralOffset);
  const uint64_t start = entry.RelOffLocalHdr();
  // The order matters: the subtraction is made once start is known to be at or before the
  // directory, so it cannot wrap. With the directory at 1000, a start at 980 leaves 20 bytes,
  // fewer than the 30 of a local header, and is refused.
  if (start > directory || directory - start < uint64_t{LocalHeaderSize}) {
    FBody.Inform(u"local header outside the entries' area: " + FZName);
    return ZX_ERR(ZS_LOHBadRead);
  }
  const uint64_t header = uint64_t{LocalHeaderSize} + local.FileNameLen + local.ExtraLen;
  const uint64_t size = entry.CompressedSize();
  // The sizes are checked against the room before the directory before they are added.
  const bool intoDirectory = directory - start < header || directory - start - header < size;
  const uint64_t end = intoDirectory ? 0 : start + header + size;
  // FClaimed maps the start of a span to its end, which is exclusive. The two neighbours are
  // enough to check, as the claimed spans never overlap. With 100 to 300 claimed, an entry at 250
  // is refused because 300 > 250, while one at 300 passes. An entry with the same start is found
  // as the previous neighbour and refused too.
  auto next = FClaimed.upper_bound(start);
  if (intoDirectory || (next != FClaimed.end() && next->first < end) ||
      (next != FClaimed.begin() && std::prev(next)->second > start)) {
    FBody.Inform(u"local data overlaps another entry or the directory: " + FZName);
    return ZX_ERR(ZS_ZipDataError);
  }
  // The span is claimed before decoding, so it stays taken when the entry fails later.
  FClaimed.emplace(start, end);
  return 0;
}

// Returns 0 when the engine is ready to decompress. The steps build on each other: the local
// header gives the data's position, the method and the flags, the span is checked before any data
// is decoded, and the password is tried last because it needs the decryptor.
int TZXUnzipOpr::PrepareEntryData(TZXEntryReader& entry, const std::u16string& selectionPassword) {
  TZipLocalHeader local;
  int r = entry.SeekLocalData(local, entry._FileName());
  if (r < 0) return r;
  if ((r = ClaimEntrySpan(entry, local)) != 0) return r;
  FExtractor.FInStrm = FZReader->Stream();
  FExtractor.FInSize = static_cast<int64_t>(entry.CompressedSize());
  FExtractor.FOutSize = static_cast<int64_t>(entry.UncompressedSize());
  // DecodeEntryToStream sets the sink once everything here has succeeded.
  FExtractor.FOutStrm = nullptr;
  FExtractor.FWholeLimit = FBody.FWholeInflateLimit;
  // An entry followed by a data descriptor was written before its sizes were known: streamed.
  const bool sizesKnown = (local.Flag & 8) == 0;
  if ((r = FExtractor.Prepare(local.ComprMethod, sizesKnown)) < 0) return r;
  if (FBody.IsTrace()) {
    FBody.TraceFmt(u"Decoding %s: %s", {FZName, std::u16string(FExtractor.CodecName())});
  }
  FExtractor.FOnProgress = [this](int64_t n, bool isRead) { EngineProgress(n, isRead); };
  if (!entry.Encrypted()) return 0;
  // The byte a password is checked against. With a data descriptor (flag 8) the CRC was not known
  // when the encryption header was written, so the high byte of the DOS time serves: 0x5A8B6C20
  // gives 0x6C. Otherwise it is the top byte of the CRC: 0x12345678 gives 0x12.
  const uint32_t check =
      (local.Flag & 8) ? (local.ModifDateTime >> 8) & 0xFF : (local.CRC32 >> 24) & 0xFF;
  if ((r = FExtractor.PrepareCrypt(ZcZip)) < 0) return r;
  if (FExtractor.Decryptor()->DecodeInit(check) < 0) return ZX_ERR(ZS_ReadZipError);
  // A password given by the caller gets one try and no questions; without one, the stored password
  // and then the user are asked.
  if (selectionPassword.empty()) return RequestPassword(FZName);
  r = TryPassword(selectionPassword);
  return r == 0 ? 0 : r < 0 ? r : ZX_ERR(ZS_PasswordFail);
}

// Returns 0 when the password fits, a positive value when it does not, and a negative code when
// the encryption header could not be read. An empty password counts as wrong without touching the
// decryptor.
int TZXUnzipOpr::TryPassword(const std::u16string& password) {
  if (password.empty()) return 1;
  const int r = FExtractor.Decryptor()->Unlock(port::WideToAnsi(password));
  if (r < 0) {
    FBody.Inform(u"could not read encryption header");
    return ZX_ERR(ZS_LOHBadRead);
  }
  return r;
}

int TZXUnzipOpr::RequestPassword(const std::u16string& entryName) {
  // The code for the case that no password gets tried in the loop below: missing when none was
  // stored, failed when the stored one did not fit.
  const int base = ZX_ERR(FBody.FPassword.empty() ? ZS_UnatExtPWMiss : ZS_PasswordFail);
  if (!FBody.FPassword.empty()) {
    const int r = TryPassword(FBody.FPassword);
    // Just a wrong password leads on to the questions; a fitting one and a read error both end
    // here.
    if (r <= 0) return r;
  }
  unsigned repeat = FBody.FPasswordReqCount;
  int result = 0;
  bool tried = false;
  // However often the event handler asks for another round, there are at most 15. A count of 0
  // asks nothing, and an earlier "no to all" silences the questions for later entries as well.
  for (unsigned counter = 15; counter >= 1 && repeat > 0 && !AnswerNoAll; --counter) {
    FBody.WorkerCheckCancel();
    TMsgDlgBtn action = mbOK;
    std::u16string password;
    if (FBody.Events().PasswordError(false, password, entryName, repeat, action)) {
      repeat &= 0x0F;
    } else {
      // With no handler and nobody to answer, a dialog would wait for ever.
      if (FBody.FUnattended) {
        FBody.ShowError(base);
        return base;
      }
      password = FBody.GetExtrPassword(action);
    }
    if (action == mbCancel || action == mbAbort || action == mbNoToAll) {
      if (action == mbNoToAll) AnswerNoAll = true;
      result = ZX_ERR(ZS_Canceled);
      tried = true;
      break;
    }
    // An answer other than OK also empties the stored password, and this round tries nothing.
    if (action != mbOK) password.clear();
    FBody.FPassword = password;  // a password that works is tried first for the next entry
    if (!password.empty()) {
      const int r = TryPassword(password);
      if (r == 0) return 0;
      result = r < 0 ? r : ZX_ERR(ZS_PasswordFail);
      tried = true;
    }
    repeat = std::min(repeat, counter) - 1;
  }
  return tried ? result : base;
}

// A mismatch is an error unless the event handler accepts the data; doExtract starts as false, so
// without an answer the entry fails.
int TZXUnzipOpr::CheckEntryCRC(uint32_t found, uint32_t expected, const std::u16string& name) {
  if (found == expected) return 0;
  FBody.InformFmt(u" >>> crc error:  %4x should be %4x", {int64_t{found}, int64_t{expected}});
  bool doExtract = false;
  FBody.Events().CRC32Error(name, found, expected, doExtract);
  return doExtract ? 0 : ZX_ERR(ZS_CRCError);
}

// The engine calls this while it decodes. The bytes read move the progress, because the item's
// size is its compressed size. A cancellation is thrown through the decoder and cleaned up after
// in DecodeEntryToStream.
void TZXUnzipOpr::EngineProgress(int64_t count, bool isRead) {
  if (isRead) {
    FGuage.Advance(count);
  } else {
    FGuage.MoreWritten(count);
  }
  if (FBody.FCancel != 0) throw EZXAbort();
}

// With a null sink the data is decoded and its CRC checked but written nowhere, which is how
// TestEntry works.
int TZXUnzipOpr::DecodeEntryToStream(TZXStream* sink, TZXEntryReader& entry) {
  SetCurrentEntry(entry);
  if (const int r = EntryGate(entry); r != 0) return r;
  if (sink && sink == FZReader->Stream()) return ZX_ERR(ZS_InOutStreamsEqual);
  if (entry.IsDirOnly()) return 0;
  int r;
  if (!FZReader->IsOpen() && (r = FZReader->File_Reopen(ZX_ReadMode)) < 0) return r;
  if ((r = PrepareEntryData(entry, u"")) != 0) return r;
  FExtractor.FOutStrm = sink;
  FGuage.NewItem(FZName, static_cast<int64_t>(entry.CompressedSize()));
  try {
    r = FExtractor.Decompress();
  } catch (...) {
    // The sink belongs to the caller and may be gone after the exception, so the engine must not
    // keep the pointer.
    FExtractor.FOutStrm = nullptr;
    FGuage.EndItem();
    throw;
  }
  FExtractor.FOutStrm = nullptr;
  FBody.TraceFmt(u"Inflate returns: %s", {r < 0 ? FBody.ZipLoadStr(r) : u"0"});
  if (r == 0) r = CheckEntryCRC(FExtractor.FCRC, entry.CRC32(), FZName);
  FGuage.EndItem();
  const int id = MsgIdOf(r);
  // Data with a wrong CRC or from a cancelled entry is taken out of the sink again; after other
  // failures, what was written so far stays.
  if (sink && (id == ZS_CRCError || id == ZS_EntryCancelled)) sink->SetSize(0);
  return r;
}

}  // namespace zorn::zip
