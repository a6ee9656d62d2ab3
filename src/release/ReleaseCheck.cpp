// The release check's rules.
#include "release/ReleaseCheck.h"

#include "base/Error.h"
#include "release/Crypto.h"

namespace zorn::release {
namespace {

// String objects rather than the header's arrays, because + cannot join two character arrays in
// the messages below.
const std::u16string kList = kDigestListName;
const std::u16string kSignature = kSignatureName;

}  // namespace

// The checks run from the key to the list's contents: key, presence of both files, signature over
// the list's raw bytes, and then parsing. With a key set, the parser therefore sees no list whose
// signature has not been verified.
ReleaseCheck ReleaseCheck::ForFolder(const std::optional<std::string>& list,
                                     const std::optional<std::string>& signature,
                                     std::u16string_view key_text) {
  ReleaseCheck check;
  std::optional<ReleaseKey> key;
  // Without a key the signature is not looked at, even if the folder has one, and the release
  // counts as unsigned.
  if (!key_text.empty()) {
    key = ParseReleaseKey(key_text);
    if (!key)
      throw Error(u"The deployment's ReleaseKey is not an ECDSA P-256 public key; no file of the "
                  u"release is taken");
    if (!list)
      throw Error(u"The release has no digest list " + kList +
                  u"; with a ReleaseKey set, no file is taken unchecked");
    if (!signature)
      throw Error(u"The digest list " + kList + u" has no signature " + kSignature +
                  u"; no file of the release is taken");
    const auto rs = ParseDerSignature(*signature);
    if (!rs || !VerifyP256(*key, Sha256Of(*list), *rs))
      throw Error(u"The signature " + kSignature + u" does not prove the digest list " + kList +
                  u" with the deployment's ReleaseKey; no file of the release is taken");
    // Set here alone, after the list was found present. The parsing below then either fills list_
    // or throws, so a signed check that is returned has a list; SignedRelease relies on this.
    check.signed_ = true;
  }
  // Reached without a key too: a damaged list stops an unsigned release as well, while a missing
  // one is accepted.
  if (list) {
    DigestListResult parsed = ParseDigestList(*list);
    if (!parsed.list)
      throw Error(u"The digest list " + kList + u" is damaged: " + parsed.error +
                  u"; no file of the release is taken");
    check.list_ = std::move(parsed.list);
  }
  return check;
}

void ListedFile::RequireListed() const {
  if (refused)
    throw Error(name + u" is not named in the signed digest list " + kList +
                u"; it is not taken");
}

void ListedFile::CheckDigest(const Digest& actual) const {
  // Must come first: a refused file has no digest either, and the next line would let it pass as
  // one that has nothing to compare.
  RequireListed();
  if (!digest || *digest == actual) return;
  throw Error(name + u" does not match the digest list " + kList + u": the file has SHA-256 " +
              DigestText(actual) + u", the list says " + DigestText(*digest));
}

ListedFile ReleaseCheck::Listing(const std::u16string& name) const {
  const std::optional<Digest> digest = ListedDigest(name);
  // A name the list lacks gives an empty digest in both cases, but refused is true only for a
  // signed list. With an unsigned list the same file passes both checks.
  return {name, digest, signed_ && !digest};
}

void ReleaseCheck::RequireListed(const std::u16string& name) const {
  Listing(name).RequireListed();
}

void ReleaseCheck::CheckDigest(const std::u16string& name, const Digest& actual) const {
  Listing(name).CheckDigest(actual);
}

std::optional<Digest> ReleaseCheck::ListedDigest(const std::u16string& name) const {
  if (!list_) return std::nullopt;
  const auto line = list_->files.find(name);
  if (line == list_->files.end()) return std::nullopt;
  return line->second;
}

// signed_ is asked first because a signed release has a list too and would otherwise be reported
// as UnsignedList.
ReleaseTrust ReleaseCheck::Trust() const {
  if (signed_) return ReleaseTrust::Signed;
  return list_ ? ReleaseTrust::UnsignedList : ReleaseTrust::NoList;
}

std::optional<uint32_t> ReleaseCheck::SignedRelease() const {
  if (!signed_) return std::nullopt;
  // Reads list_ without a test, since signed_ implies that it is filled. A signed list without a
  // release line gives nullopt here.
  return list_->release;
}

std::u16string ReleaseCheck::UnsignedNote(std::u16string_view folder) const {
  const std::u16string head = u"unsigned release in " + std::u16string(folder) + u": ";
  switch (Trust()) {
    case ReleaseTrust::Signed:
      return {};
    case ReleaseTrust::UnsignedList:
      return head + u"no release key proves its digest list " + kList +
             u"; its files are checked against that list only";
    // Leaves the switch for the return below it, so that every path through the function ends in a
    // return.
    case ReleaseTrust::NoList:
      break;
  }
  return head + u"no digest list " + kList + u" and no release key; its files are taken unchecked";
}

void ReleaseCheck::RequireSigned(std::u16string_view folder) const {
  if (signed_) return;
  throw Error(u"unsigned release in " + std::u16string(folder) +
              u" refused: /REQUIRESIGNED takes only a release whose digest list " + kList +
              u" is signed with the release key");
}

// Defined here and not in the CNG or OpenSSL code, since it needs nothing but the Sha256 class
// that both implement.
Digest Sha256Of(std::string_view data) {
  Sha256 hash;
  hash.Update(data.data(), data.size());
  return hash.Finish();
}

}  // namespace zorn::release
