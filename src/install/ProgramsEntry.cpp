// The values of the programs-list entry.
#include "install/ProgramsEntry.h"

#include "base/utf.h"
#include "deploy/CommandLine.h"

namespace zorn::install {
namespace {

// Works out the values of a program's entry in the Windows list of installed programs from facts
// the caller supplies, and only returns them. ProgramsEntryName and MakeProgramsEntry both use the
// deploy name of the program, and the commands pass it back to the uninstaller.
std::u16string Digits(int value, size_t width) {
  std::u16string text = U16(std::to_string(value));
  while (text.size() < width) text.insert(text.begin(), u'0');
  return text;
}

}  // namespace

std::u16string ProgramsEntryName(int program) {
  const std::u16string name = deploy::ProgramNameOf(program);
  return name.empty() ? name : u"Tamsel_" + name;
}

ProgramsEntry MakeProgramsEntry(const EntryFacts& facts) {
  ProgramsEntry entry;
  const std::u16string program = deploy::ProgramNameOf(facts.program);
  // The quotes keep a path with blanks together as one argument.
  const std::u16string command = u"\"" + facts.uninstaller + u"\"";
  entry.displayName = facts.displayName;
  entry.displayVersion =
      facts.suiteVersion +
      (facts.release ? u" release " + U16(std::to_string(*facts.release)) : u"");
  entry.publisher = kPublisher;
  entry.installLocation = facts.programDir;
  entry.displayIcon = facts.mainExe;
  // Rounds up, so 1025 bytes count as 2 KiB.
  const uint64_t kib = (facts.bytes + 1023) / 1024;
  // A size beyond 32 bits stays at the maximum instead of wrapping to a small number.
  entry.estimatedSizeKiB = kib > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(kib);
  // Padding turns month 3 into 03, which keeps the date at eight digits.
  entry.installDate = Digits(facts.year, 4) + Digits(facts.month, 2) + Digits(facts.day, 2);
  entry.uninstallString = command + u" /UNINSTALL /PROGRAM=" + program;
  entry.quietUninstallString = entry.uninstallString + u" /SILENT";
  entry.modifyPath = command + u" /REPAIR /PROGRAM=" + program;  // the window: verified first
  entry.noModify = true;
  return entry;
}

}  // namespace zorn::install
