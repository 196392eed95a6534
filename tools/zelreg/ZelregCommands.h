// The zelreg command line: reads and writes the stand-in registry for people and shell tests.
//
//   zelreg init [--machine-id FILE]      seed MachineGuid, ComputerName and InstallDate once
//   zelreg query KEY [NAME]              a key's values as export lines, or one value's data
//   zelreg set KEY NAME TYPE DATA...     REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ (one argument per
//                                        string), REG_DWORD (decimal or 0x...), REG_BINARY (hex),
//                                        or hex(N) with hex bytes for exact data of any type
//   zelreg delete KEY [NAME]             a value, or a key with everything below it
//   zelreg export [KEY]                  the text form of RegistryText.h (every root by default)
//   zelreg import [FILE]                 reads that form from FILE or standard input
//
// KEY starts with a root: HKLM, HKCU, HKCR, HKU or the full HKEY_... name. An empty NAME is the
// default value. Exit codes: 0 done, 1 failed (the reason on standard error), 2 bad usage.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace zelreg {

int RunCommand(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out,
               std::ostream& err);

} // namespace zelreg
