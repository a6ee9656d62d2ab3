// Whether a file of a release folder may be used: the folder's digest list
// "zorn_Install.sha256", its detached signature "zorn_Install.sha256.sig" and the
// deployment's release key decide. Without a list and without a key every file is taken as
// it comes; with a list each listed file must match its digest; with a key the list must
// carry a valid signature by that key and a file the list does not name is refused. A signed
// list may carry a release number, which orders releases: an older one is not installed over
// a newer one unless the operator says so.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "release/ReleaseFormats.h"

namespace zorn::release {

inline constexpr char16_t kDigestListName[] = u"zorn_Install.sha256";
inline constexpr char16_t kSignatureName[] = u"zorn_Install.sha256.sig";

// The digest list's word on one file, asked of the check once and carried with the file from
// then on: the digest the list gives it, and whether it may be taken at all.
struct ListedFile {
  std::u16string name;
  std::optional<Digest> digest;  // nullopt: no list, or the list does not name the file
  bool refused = false;          // a signed list that does not name the file: it is not taken

  // Throws when the file may not be taken at all.
  void RequireListed() const;
  // Throws as RequireListed, and, naming the file and both digests, when the list has another
  // digest for the file.
  void CheckDigest(const Digest& actual) const;
};

// How far a folder's release is vouched for.
enum class ReleaseTrust {
  Signed,        // its digest list carries a valid signature by the release key
  UnsignedList,  // a digest list, but no release key to prove who wrote it
  NoList,        // neither: its files are taken as they come
};

class ReleaseCheck {
 public:
  // list and signature: the bytes of the two files, nullopt when the folder has none.
  // key_text: the deployment's `ReleaseKey=` value, empty for none. Throws zorn::Error with
  // the operator's message when nothing of the folder may be used: a key that is not an
  // ECDSA P-256 public key, a key with the list or its signature missing, a signature that
  // does not verify, a damaged list.
  static ReleaseCheck ForFolder(const std::optional<std::string>& list,
                                const std::optional<std::string>& signature,
                                std::u16string_view key_text);

  // What the list says of the file (ListedFile): what its checks below look up each time.
  ListedFile Listing(const std::u16string& name) const;
  // Throws when the file may not be taken at all: a key is set and the list does not name it.
  void RequireListed(const std::u16string& name) const;
  // Throws, naming the file and both digests, when the list has another digest for the file.
  void CheckDigest(const std::u16string& name, const Digest& actual) const;
  // The list's digest for the file; nullopt when there is no list or it does not name the file.
  std::optional<Digest> ListedDigest(const std::u16string& name) const;

  ReleaseTrust Trust() const;
  // The release number of a signed list; nullopt for a signed list without one and for
  // every unsigned list (anyone who can write the folder can write its number).
  std::optional<uint32_t> SignedRelease() const;
  // The log's line for a release that is not signed: "unsigned release in FOLDER: ..." with
  // what was missing; empty for a signed release. folder: the release's folder as the log
  // names it (the server's folder, or a local one).
  std::u16string UnsignedNote(std::u16string_view folder) const;
  // Throws zorn::Error "unsigned release in FOLDER refused: ..." when the release is not
  // signed: the rule of a run that takes signed releases only (/REQUIRESIGNED).
  void RequireSigned(std::u16string_view folder) const;

 private:
  std::optional<DigestList> list_;
  bool signed_ = false;
};

}  // namespace zorn::release
