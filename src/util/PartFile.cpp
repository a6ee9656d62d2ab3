// The part of a download and its origin.
#include "util/PartFile.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "base/Error.h"
#include "fs/FsPort.h"

namespace zorn::util {
namespace {

namespace lf = localfile;

// The pieces handed to the writing thread.
constexpr size_t kPiece = 256 * 1024;

// The origin file's one line: "<size> <modification time>".
std::string OriginLine(const RemoteStamp& stamp) {
  return std::to_string(stamp.size) + " " + stamp.modified.value_or("") + "\n";
}

}  // namespace

PartFile::PartFile(const std::u16string& target)
    : target_(target), part_(target + u".part"), origin_(target + u".part.origin") {}

PartFile::~PartFile() = default;

int64_t PartFile::Continuable(const RemoteStamp& stamp) const {
  if (!stamp.Known()) return 0;
  try {
    const auto origin = lf::ReadSmallFile(origin_, 256);
    const auto size = fs::FileSize(part_);
    if (!origin || !size || *origin != OriginLine(stamp) || *size > stamp.size) return 0;
    return *size;
  } catch (const std::exception&) {
    return 0;  // an unreadable origin: start over
  }
}

void PartFile::Open(int64_t keep, const RemoteStamp& stamp) {
  consumer_.reset();
  writer_.reset();
  hash_ = std::make_unique<release::Sha256>();
  stamp_ = stamp;
  held_ = 0;
  // Without its origin a part is never continued. The origin vouches for the bytes on the
  // disk: it goes while they change, and comes back (Keep) once they are on the disk, so that
  // after a power cut a part with a tail the disk never got is not continued.
  lf::RemoveFile(origin_);
  if (keep > 0) {
    lf::ReadFile(part_, keep, [this](const char* data, size_t size) { hash_->Update(data, size); });
    writer_.emplace(part_, keep);
    held_ = keep;
  } else {
    writer_.emplace(part_);
  }
  consumer_ = std::make_unique<BackgroundConsumer>(
      [this](const uint8_t* data, size_t size) {
        hash_->Update(data, size);
        writer_->Write(reinterpret_cast<const char*>(data), size);
        return true;
      },
      kPiece);
  buffer_ = consumer_->Empty();
  used_ = 0;
}

void PartFile::Write(const char* data, size_t size) {
  held_ += static_cast<int64_t>(size);
  while (size > 0) {
    const size_t n = std::min(size, kPiece - used_);
    std::memcpy(buffer_.get() + used_, data, n);
    used_ += n;
    data += n;
    size -= n;
    if (used_ == kPiece) Submit();
  }
}

void PartFile::Submit() {
  if (used_ > 0) buffer_ = consumer_->Submit(std::move(buffer_), used_);
  used_ = 0;
  ThrowIfFailed();
}

void PartFile::ThrowIfFailed() {
  if (!consumer_->Failed()) return;
  if (const std::exception_ptr thrown = consumer_->Exception()) std::rethrow_exception(thrown);
  throw std::runtime_error("the part could not be written");
}

void PartFile::Drain() {
  Submit();
  consumer_->Finish();
  ThrowIfFailed();
}

void PartFile::CloseWriter() {
  consumer_.reset();
  writer_->Close(true);
  writer_.reset();
}

release::Digest PartFile::Close() {
  Drain();
  CloseWriter();
  return hash_->Finish();
}

void PartFile::Commit(const release::Digest& digest) {
  try {
    lf::RemoveFile(origin_);
  } catch (const std::exception&) {  // a stale origin without its part is harmless
  }
  // An old copy an earlier download left aside takes its name back when a stop came between
  // the two renames, and goes when the file in place is whole.
  fs::TidyAsideOf(target_);
  const fs::Replacement placed = fs::ReplaceInOneStep(part_, target_, false);
  oldAside_ = placed.RestartNeeded();
  if (placed) return;
  // A target in use that can be neither replaced nor renamed aside but is already this very
  // file needs no replacing.
  if (fs::FileSize(target_) != held_) throw Error(placed.Text());
  release::Sha256 hash;
  lf::ReadFile(target_, -1, [&](const char* data, size_t size) { hash.Update(data, size); });
  if (hash.Finish() != digest) throw Error(placed.Text());
  lf::RemoveFile(part_);
}

void PartFile::Keep() noexcept {
  try {
    if (writer_) {
      Drain();
      CloseWriter();
    }
    if (stamp_.Known()) {
      lf::FileWriter origin(origin_);
      const std::string line = OriginLine(stamp_);
      origin.Write(line.data(), line.size());
      origin.Close(true);
    }
  } catch (const std::exception&) {
    Discard();
  }
}

void PartFile::Discard() noexcept {
  consumer_.reset();
  writer_.reset();
  for (const std::u16string* path : {&part_, &origin_}) {
    try {
      lf::RemoveFile(*path);
    } catch (const std::exception&) {
    }
  }
}

}  // namespace zorn::util
