// The order of releases.
#include "install/Downgrade.h"

#include <algorithm>

#include "base/utf.h"

namespace zorn::install {
namespace {

// Compares two optional release numbers and puts the outcome into words. DowngradeDecision fills a
// verdict that carries both numbers, DowngradeLogLine turns that verdict into text, and
// ReleaseToRecord picks the number to keep afterwards. No state is held between calls, so whoever
// allowed an older release has to be passed to the log line.
std::u16string Number(uint32_t n) { return U16(std::to_string(n)); }

}  // namespace

DowngradeVerdict DowngradeDecision(std::optional<uint32_t> listRelease,
                                   std::optional<uint32_t> installedRelease) {
  DowngradeVerdict verdict;
  verdict.listRelease = listRelease;
  verdict.installedRelease = installedRelease;
  // The order of the tests matters: once the three cases with a missing number are handled, the
  // comparison below can read both values.
  if (!listRelease && installedRelease) {
    // Once the PC knows a number, a list without one could be any release at all.
    verdict.order = ReleaseOrder::Older;
    verdict.refusal = u"a release without a signed number over the installed " +
                      Number(*installedRelease);
  } else if (!listRelease) {
    verdict.order = ReleaseOrder::Unnumbered;
  } else if (!installedRelease) {
    verdict.order = ReleaseOrder::FirstKnown;
  } else if (*listRelease >= *installedRelease) {
    // Equal numbers land here too, so installing release 5 over 5 is no downgrade.
    verdict.order = ReleaseOrder::NotOlder;
  } else {
    verdict.order = ReleaseOrder::Older;
    verdict.refusal = u"older release " + Number(*listRelease) + u" than the installed " +
                      Number(*installedRelease);
  }
  return verdict;
}

std::u16string DowngradeLogLine(const DowngradeVerdict& verdict, std::u16string_view allowedBy) {
  const std::u16string installed =
      verdict.installedRelease ? Number(*verdict.installedRelease) : u"none recorded";
  const std::u16string head =
      (verdict.listRelease ? u"release " + Number(*verdict.listRelease) : u"release: none signed") +
      u" (installed: " + installed + u"): ";
  switch (verdict.order) {
    case ReleaseOrder::Unnumbered:
      return head + u"not compared";
    case ReleaseOrder::FirstKnown:
    case ReleaseOrder::NotOlder:
      return head + u"taken";
    case ReleaseOrder::Older:
      break;
  }
  // Only Older gets here, the one order with a refusal text. No signed number over an installed 5
  // ends in "a release without a signed number over the installed 5; refused".
  return head + verdict.refusal +
         (allowedBy.empty() ? u"; refused" : u"; allowed by " + std::u16string(allowedBy));
}

std::optional<uint32_t> ReleaseToRecord(std::optional<uint32_t> listRelease,
                                        std::optional<uint32_t> installedRelease) {
  if (!listRelease) return std::nullopt;
  // An allowed 4 over an installed 5 still records 5, so the permission does not lower the mark
  // for later runs.
  return std::max(*listRelease, installedRelease.value_or(0));
}

}  // namespace zorn::install
