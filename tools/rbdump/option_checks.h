// Checks of option values that CLI11 cannot make alone, done before any output, and the
// nearest command or option to a word that is none. Each failure is one line naming the option and
// what it accepts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "commands.h"

namespace rbdump {

// The field delimiter --delimiter gives: one single-byte character other than a quote or a
// line break. Fails with kUsage.
char DelimiterFrom(const std::string &text);

// A --null text must read back as a null and nothing else: in CSV it holds neither the
// delimiter, a quote nor a line break; in TSV neither a tab nor a line break, and it is not
// empty. Fails with kUsage.
void CheckNullText(const std::string &nullText, Format format, char delimiter);

// The column names of --columns: the list split at its commas. Fails with kUsage for an
// empty name (an empty list, two commas in a row, or one at either end).
std::vector<std::string> ColumnNamesFrom(const std::string &list);

// The name of `names` nearest to `word` (fewest single-character edits), or empty when
// even the nearest needs more than `mostEdits`.
std::string Nearest(const std::string &word, const std::vector<std::string> &names,
                    size_t mostEdits = SIZE_MAX);

}  // namespace rbdump
