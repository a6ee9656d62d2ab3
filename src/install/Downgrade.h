// Whether a signed release may replace what this PC installed: releases are ordered by the
// number of their signed digest list, and the PC keeps the highest number it installed per
// program (install/InstalledRelease.h). An older release is refused unless the operator
// allows it (/ALLOWDOWNGRADE, or a yes in the window). Portable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorn::install {

enum class ReleaseOrder {
  Unnumbered,  // the release carries no signed number, and none is recorded: nothing to compare
  FirstKnown,  // this PC has no record of the program's release yet
  NotOlder,    // the same release or a newer one
  Older,       // older than the one installed, or without a number over a numbered one:
               // refused unless allowed
};

struct DowngradeVerdict {
  ReleaseOrder order = ReleaseOrder::Unnumbered;
  std::optional<uint32_t> listRelease;
  std::optional<uint32_t> installedRelease;
  // For an older release, "older release N than the installed M" or "a release without a
  // signed number over the installed M" (the box's and the exit's text); empty otherwise.
  std::u16string refusal;

  bool Older() const { return order == ReleaseOrder::Older; }
};

// listRelease: the signed list's number (ReleaseCheck::SignedRelease); installedRelease: the
// PC's record for the program (ReadInstalledRelease).
DowngradeVerdict DowngradeDecision(std::optional<uint32_t> listRelease,
                                   std::optional<uint32_t> installedRelease);

// The log's line of the decision: the release number, the installed one and what was done,
// e.g. "release 7 (installed: 5): taken", "release 4 (installed: 5): older release 4 than
// the installed 5; refused", "release: none signed (installed: 5): not compared". allowedBy names
// who allowed an older release ("/ALLOWDOWNGRADE", "the operator"); empty: it was refused.
std::u16string DowngradeLogLine(const DowngradeVerdict& verdict, std::u16string_view allowedBy);

// The number to record once the release is installed: the higher of the two; nullopt when
// there is nothing to record (an unnumbered release).
std::optional<uint32_t> ReleaseToRecord(std::optional<uint32_t> listRelease,
                                        std::optional<uint32_t> installedRelease);

}  // namespace zorn::install
