// The part of a download and its origin.
#include "util/PartFile.h"

#include "base/Error.h"

namespace zorn::util {
namespace {

namespace lf = localfile;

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
    const auto size = lf::FileSize(part_);
    if (!origin || !size || *origin != OriginLine(stamp) || *size > stamp.size) return 0;
    return *size;
  } catch (const std::exception&) {
    return 0;  // an unreadable origin: start over
  }
}

void PartFile::Open(int64_t keep, const RemoteStamp& stamp) {
  writer_.reset();
  hash_ = std::make_unique<release::Sha256>();
  stamp_ = stamp;
  held_ = 0;
  if (keep > 0) {
    lf::ReadFile(part_, keep, [this](const char* data, size_t size) { hash_->Update(data, size); });
    writer_.emplace(part_, keep);
    held_ = keep;
    return;
  }
  // Without its origin a part is never continued: the origin goes first and comes last.
  lf::RemoveFile(origin_);
  writer_.emplace(part_);
  if (stamp.Known()) {
    lf::FileWriter origin(origin_);
    const std::string line = OriginLine(stamp);
    origin.Write(line.data(), line.size());
    origin.Close();
  }
}

void PartFile::Write(const char* data, size_t size) {
  hash_->Update(data, size);
  writer_->Write(data, size);
  held_ += static_cast<int64_t>(size);
}

release::Digest PartFile::Close() {
  writer_->Close();
  writer_.reset();
  return hash_->Finish();
}

void PartFile::Commit(const release::Digest& digest) {
  try {
    lf::MoveFileOver(part_, target_);
  } catch (const std::exception&) {
    // A target in use (a library the installed programs have loaded) that is already this
    // very file needs no replacing.
    if (lf::FileSize(target_) != held_) throw;
    release::Sha256 hash;
    lf::ReadFile(target_, -1, [&](const char* data, size_t size) { hash.Update(data, size); });
    if (hash.Finish() != digest) throw;
    lf::RemoveFile(part_);
  }
  try {
    lf::RemoveFile(origin_);
  } catch (const std::exception&) {  // a stale origin without its part is harmless
  }
}

void PartFile::Keep() noexcept {
  try {
    if (writer_) writer_->Close();
    writer_.reset();
  } catch (const std::exception&) {
    Discard();
  }
}

void PartFile::Discard() noexcept {
  writer_.reset();
  for (const std::u16string* path : {&part_, &origin_}) {
    try {
      lf::RemoveFile(*path);
    } catch (const std::exception&) {
    }
  }
}

}  // namespace zorn::util
