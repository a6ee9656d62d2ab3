// libFuzzer target: the command line as deployment tools write it (the input's bytes are its
// UTF-16 code units, little-endian), split as the C runtime splits it and read as switches.
// Whatever it holds, a usable command line is a complete one: a removal names a program and
// nothing to verify or fetch, a repair names a program and no layout, a run without the window
// names its user and program, and a drive root is one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "deploy/CommandLine.h"

using namespace zorn::deploy;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string line;
  for (size_t i = 0; i + 1 < size; i += 2)
    line.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  const std::vector<std::u16string> args = SplitCommandLine(line);
  const ParsedCommandLine parsed = ParseCommandLine(args);
  (void)CommandLineForLog(args);
  const DeployOptions& o = parsed.options;
  if (!parsed.Ok() || o.help) return 0;
  const bool program = o.program >= 0 && o.program <= 4;
  if (o.uninstall && (!program || !o.user.empty() || !o.source.empty() || !o.layout.empty() ||
                      o.repair))
    std::abort();
  if (o.repair && (!program || !o.layout.empty())) std::abort();
  if (!o.uninstall && o.Unattended() && (o.user.empty() || !program)) std::abort();
  if (!o.root.empty() && (o.root.size() < 3 || o.root[1] != u':' || o.root[2] != u'\\'))
    std::abort();
  return 0;
}
