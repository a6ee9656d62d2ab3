// A download in progress beside its target: TARGET.part holds the bytes so far and
// TARGET.part.origin the size and modification time the remote file had when the part was
// started. A later download continues the part only while the server still tells the same
// two values, so a part is never spliced onto a changed file; the origin is written only
// after the bytes it vouches for are on the disk. The target itself is touched only by
// Commit(), in one step, once the part is on the disk.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/BackgroundConsumer.h"
#include "release/Crypto.h"
#include "util/LocalFile.h"

namespace zorn::util {

// What the server tells about a remote file; a part can be continued only when both are known.
struct RemoteStamp {
  int64_t size = -1;                    // SIZE; -1: not told
  std::optional<std::string> modified;  // MDTM; nullopt: not told
  bool Known() const { return size >= 0 && modified.has_value(); }
  friend bool operator==(const RemoteStamp&, const RemoteStamp&) = default;
};

class PartFile {
 public:
  explicit PartFile(const std::u16string& target);
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;
  ~PartFile();

  // The bytes of an earlier part that may be continued for a remote file of this stamp: the
  // part's size when its origin is this very stamp and it is not larger than the file; else 0.
  int64_t Continuable(const RemoteStamp& stamp) const;
  // Starts writing after the first `keep` bytes of the part (their digest taken from the
  // disk), or with keep 0 a new part whose origin is the stamp (none when it is not Known).
  void Open(int64_t keep, const RemoteStamp& stamp);
  void Write(const char* data, size_t size);
  int64_t Held() const { return held_; }
  // Whether a later download could continue the part: it holds bytes of a known origin.
  bool Resumable() const { return held_ > 0 && stamp_.Known(); }

  // Closes the part; the SHA-256 of its bytes. Its bytes are checked and written on a
  // thread of their own while the next ones arrive; a failure to write them is thrown by a
  // later Write or by Close.
  release::Digest Close();
  // Moves the closed part over the target (fs::ReplaceInOneStep): a target that a program holds
  // is renamed aside; one that cannot be replaced or renamed but already has the same bytes
  // counts as done. Throws zorn::Error when the target stays as it was.
  void Commit(const release::Digest& digest);
  // After Commit: the old file, still in use, waits aside for a later run (the programs that
  // use it take the new one when they start again).
  bool OldAside() const { return oldAside_; }
  // Closes the part as it is, on the disk and with its origin, for a later download to
  // continue; one that cannot be written completely is removed.
  void Keep() noexcept;
  // Removes the part and its origin; errors are ignored.
  void Discard() noexcept;

 private:
  std::u16string target_;
  std::u16string part_;
  std::u16string origin_;
  // Queues what is gathered in the buffer; throws what the writing thread failed with.
  void Submit();
  // Throws what the writing thread failed with, if it failed.
  void ThrowIfFailed();
  // Waits until every byte written is on the part; throws a failure.
  void Drain();
  // Ends the writing thread (after what is queued) and closes the part.
  void CloseWriter();

  std::optional<localfile::FileWriter> writer_;
  std::unique_ptr<release::Sha256> hash_;
  RemoteStamp stamp_;
  int64_t held_ = 0;
  bool oldAside_ = false;
  std::unique_ptr<BackgroundConsumer> consumer_;  // after the two it uses: ends before them
  BackgroundConsumer::Buffer buffer_;
  size_t used_ = 0;
};

}  // namespace zorn::util
