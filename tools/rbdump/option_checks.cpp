// Option value checks and the command and option suggestions.
#include "option_checks.h"

#include <algorithm>
#include <numeric>

#include "rbhost/table.h"

namespace rbdump {

namespace {

bool IsLineBreak(char c) { return c == '\n' || c == '\r'; }

std::string Shown(const std::string &text) {
    return "'" + rbhost::Escaped(text) + "'";
}

// Counts the insertions, deletions and replacements that turn a into b, keeping a single row of
// the table. Swapped letters cost two: "tabel" to "table" gives 2. An empty a leaves the starting
// row, so the result is b's length.
size_t EditDistance(const std::string &a, const std::string &b) {
    std::vector<size_t> row(b.size() + 1);
    std::iota(row.begin(), row.end(), size_t{0});
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // The old value is saved before it is overwritten, because the next column needs it as
            // its diagonal.
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

char DelimiterFrom(const std::string &text) {
    // The size is tested first, so text[0] is not read from an empty text. A non-ASCII character
    // in UTF-8 fails by its length, and a lone high byte fails the 0x80 test.
    const bool single = text.size() == 1 && static_cast<unsigned char>(text[0]) < 0x80;
    if (!single || text[0] == '"' || IsLineBreak(text[0]))
        Fail(ExitCode::kUsage,
             "--delimiter: takes one single-byte character other than a quote or a line break, "
             "such as ';', '|' or a tab (got " + Shown(text) + ")");
    return text[0];
}

std::vector<std::string> ColumnNamesFrom(const std::string &list) {
    std::vector<std::string> names;
    for (size_t from = 0;;) {
        const size_t comma = list.find(',', from);
        // At the last name comma is npos, and the huge count is clipped to the end of the list.
        // "ID," yields "ID" and then an empty name, which is refused.
        names.push_back(list.substr(from, comma - from));
        if (names.back().empty())
            Fail(ExitCode::kUsage, "--columns: takes column names separated by commas, such as "
                                   "ID,NAME, without an empty one (got " + Shown(list) + ")");
        if (comma == std::string::npos) return names;
        from = comma + 1;
    }
}

void CheckNullText(const std::string &nullText, Format format, char delimiter) {
    if (format != Format::kCsv && format != Format::kTsv) return;
    const bool csv = format == Format::kCsv;
    // A TSV field cannot be quoted: an empty null text would be an empty text too.
    if (!csv && nullText.empty())
        Fail(ExitCode::kUsage,
             "--null: TSV cannot tell an empty null text from an empty text; give a text such "
             "as \\N or NULL");
    // CSV checks the chosen delimiter and the quote; TSV ignores the delimiter argument and checks
    // the tab. An empty CSV null text passes, having no character to clash.
    const bool clash = std::any_of(nullText.begin(), nullText.end(), [&](char c) {
        return IsLineBreak(c) || (csv ? c == delimiter || c == '"' : c == '\t');
    });
    if (!clash) return;
    Fail(ExitCode::kUsage,
         std::string("--null: takes a text without ") +
             (csv ? "the delimiter " + Shown(std::string(1, delimiter)) + ", a quote"
                  : std::string("a tab")) +
             " or a line break, written as it is, such as NULL or \\N (got " + Shown(nullText) +
             ")");
}

std::string Nearest(const std::string &word, const std::vector<std::string> &names,
                    size_t mostEdits) {
    std::string nearest;
    size_t best = SIZE_MAX;
    for (const std::string &name : names) {
        const size_t distance = EditDistance(word, name);
        // The strict comparison lets the earliest name win a tie. When no name lies within
        // mostEdits, the result stays empty.
        if (distance < best && distance <= mostEdits) {
            best = distance;
            nearest = name;
        }
    }
    return nearest;
}

}  // namespace rbdump
