// The release check's ties to the server and the disk.
#include "util/ReleaseFiles.h"

#include <optional>

#include "base/Error.h"
#include "release/Crypto.h"
#include "util/LocalFile.h"
#include "util/SavedEvents.h"

namespace zorn::util {
namespace {

using release::kDigestListName;
using release::kSignatureName;

// Longest digest list and signature taken: many thousand lines, a DER signature with room.
constexpr size_t kMaxListSize = 1 << 20;
constexpr size_t kMaxSignatureSize = 1024;

#ifdef _WIN32
constexpr char16_t kSeparator = u'\\';
#else
constexpr char16_t kSeparator = u'/';
#endif

// Where the file name of a path starts (after its last separator).
size_t NameStart(const std::u16string& path) {
  // Walks back from the end; a path without a separator gives 0, so all of it is the name, and one
  // that ends in a separator leaves the name empty.
  size_t cut = path.size();
  while (cut > 0 && !localfile::detail::IsSeparator(path[cut - 1])) --cut;
  return cut;
}

}  // namespace

std::optional<std::string> FetchSmallFile(net::FtpClient& client, const std::u16string& name,
                                          size_t max_size) {
  SavedEvents events(client);
  // The destructor of events puts the handlers back on every way out, thrown errors included.
  events.Silence();
  std::string data;
  try {
    client.Get(name, [&](const char* bytes, size_t size) {
      // Tested before the append, so data never grows past the limit; exactly max_size bytes still
      // pass.
      if (data.size() + size > max_size) throw Error(name + u" is too large");
      data.append(bytes, size);
    });
  } catch (const net::FtpReplyError& e) {
    if (e.Code() == 550) return std::nullopt;  // no such file
    throw;
  }
  return data;
}

release::ReleaseCheck LocalReleaseCheck(const std::u16string& folder,
                                        std::u16string_view release_key) {
  std::u16string prefix = folder;
  // An empty folder stays empty, which keeps the names relative to the current directory; a
  // separator added here would make them start at the root.
  if (!prefix.empty() && !localfile::detail::IsSeparator(prefix.back())) prefix += kSeparator;
  const auto list = localfile::ReadSmallFile(prefix + kDigestListName, kMaxListSize);
  std::optional<std::string> signature;
  if (!release_key.empty())
    signature = localfile::ReadSmallFile(prefix + kSignatureName, kMaxSignatureSize);
  return release::ReleaseCheck::ForFolder(list, signature, release_key);
}

void VerifyFileAgainst(const release::ReleaseCheck& check, const std::u16string& path) {
  const std::u16string name = path.substr(NameStart(path));
  // Comes before the hashing, so a name the check refuses costs no read of the file.
  check.RequireListed(name);
  release::Sha256 hash;
  localfile::ReadFile(path, -1, [&](const char* data, size_t size) { hash.Update(data, size); });
  check.CheckDigest(name, hash.Finish());
}

ReleaseFilesFetched FetchReleaseFiles(net::FtpClient& client) {
  ReleaseFilesFetched files;
  files.list = FetchSmallFile(client, kDigestListName, kMaxListSize);
  // Read whether or not a key is set, since the key is not known here; CheckOf leaves the
  // signature out when there is none.
  if (files.list) files.signature = FetchSmallFile(client, kSignatureName, kMaxSignatureSize);
  return files;
}

release::ReleaseCheck CheckOf(const ReleaseFilesFetched& files, std::u16string_view release_key) {
  // Const like files.signature, so both arms of the choice have one type and no string is copied.
  const std::optional<std::string> none;
  return release::ReleaseCheck::ForFolder(files.list, release_key.empty() ? none : files.signature,
                                          release_key);
}

void VerifyReleaseFile(const std::u16string& path, std::u16string_view release_key) {
  // The folder part keeps its separator: dir/a.zip is cut at 4 into dir/ and a.zip.
  VerifyFileAgainst(LocalReleaseCheck(path.substr(0, NameStart(path)), release_key), path);
}

release::ReleaseCheck FetchReleaseCheck(net::FtpClient& client, std::u16string_view release_key) {
  const auto list = FetchSmallFile(client, kDigestListName, kMaxListSize);
  std::optional<std::string> signature;
  // With a key the signature is asked for even when the list is absent, unlike in
  // FetchReleaseFiles.
  if (!release_key.empty()) signature = FetchSmallFile(client, kSignatureName, kMaxSignatureSize);
  return release::ReleaseCheck::ForFolder(list, signature, release_key);
}

}  // namespace zorn::util
