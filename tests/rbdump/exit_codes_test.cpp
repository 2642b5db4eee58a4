// The exit code table is one table: rbdump --help prints it from the code, and README.md,
// docs/rbdump.md and the man page must say the same, code for code and word for word once
// their markup is taken away.
#include <gtest/gtest.h>

#include <cctype>
#include <regex>
#include <sstream>
#include <utility>

#include "rbdump_run.h"

namespace rbdump_test {
namespace {

namespace fs = std::filesystem;

using CodeTable = std::vector<std::pair<std::string, std::string>>;  // code, meaning

// The words of a meaning without markup (Markdown's `code`, roff's fonts and escapes), in
// one line, its first letter in lower case and without a closing full stop.
std::string Plain(std::string text) {
    text = std::regex_replace(text, std::regex(R"(\\f[BIRP])"), "");
    text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
    text = std::regex_replace(text, std::regex("`"), "");
    text = std::regex_replace(text, std::regex(R"(\s+)"), " ");
    text = std::regex_replace(text, std::regex(R"(^ | $)"), "");
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// "Exit codes:" and then "  CODE  meaning" lines, a meaning going on in lines of spaces.
CodeTable FromHelp(const std::string &help) {
    CodeTable table;
    const std::regex entry(R"(^  (\d+(?: \+ N)?) +(\S.*)$)");
    const std::regex more(R"(^ {3,}(\S.*)$)");
    bool inside = false;
    for (const std::string &line : Lines(help)) {
        std::smatch match;
        if (line == "Exit codes:")
            inside = true;
        else if (inside && std::regex_match(line, match, entry))
            table.push_back({match[1], match[2]});
        else if (inside && !table.empty() && std::regex_match(line, match, more))
            table.back().second += " " + match[1].str();
        else if (inside)
            break;
    }
    for (auto &row : table) row.second = Plain(row.second);
    return table;
}

// The rows of the first table after `heading`: "| CODE | meaning |".
CodeTable FromMarkdown(const std::string &text, const std::string &heading) {
    CodeTable table;
    const std::regex row(R"(^\| (.+?) \| (.+) \|$)");
    bool inside = false;
    for (const std::string &line : Lines(text)) {
        std::smatch match;
        if (line == heading)
            inside = true;
        else if (!inside || line.empty())
            continue;
        else if (!std::regex_match(line, match, row)) {
            if (!table.empty())
                break;
        } else if (match[1] != "code" && match[1].str().find("---") == std::string::npos)
            table.push_back({match[1], Plain(match[2])});
    }
    return table;
}

// The tagged paragraphs of the EXIT STATUS section: ".TP", ".B CODE", the meaning.
CodeTable FromManPage(const std::string &text) {
    CodeTable table;
    bool inside = false;
    for (const std::string &line : Lines(text)) {
        if (line.starts_with(".SH")) {
            if (inside)
                break;
            inside = line == ".SH EXIT STATUS";
        } else if (!inside || line == ".TP") {
            continue;
        } else if (line.starts_with(".B ")) {
            table.push_back({line.substr(3), ""});
        } else if (line.starts_with(".")) {
            if (!table.empty())
                break;
        } else if (!table.empty()) {
            table.back().second += " " + line;
        }
    }
    for (auto &row : table) row.second = Plain(row.second);
    return table;
}

std::string SourceFile(const std::string &name) {
    return ReadFile(fs::path(RBDUMP_SOURCE_DIR) / name);
}

TEST(ExitCodes, OneTableInTheHelpTheReadmeTheDocsAndTheManPage) {
    const ScratchDir scratch;
    const RunResult help = RunRbdump({"--help"}, scratch.path());
    ASSERT_EQ(help.exitCode, 0);
    const CodeTable table = FromHelp(help.out);
    std::vector<std::string> codes;
    for (const auto &row : table) codes.push_back(row.first);
    EXPECT_EQ(codes, (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
                                               "128 + N"}));
    const std::pair<const char *, CodeTable> copies[] = {
        {"README.md", FromMarkdown(SourceFile("README.md"), "### Exit codes")},
        {"docs/rbdump.md", FromMarkdown(SourceFile("docs/rbdump.md"), "## Exit codes")},
        {"man/rbdump.1", FromManPage(SourceFile("man/rbdump.1"))},
    };
    for (const auto &[file, copy] : copies) {
        SCOPED_TRACE(file);
        ASSERT_EQ(copy.size(), table.size());
        for (size_t i = 0; i < table.size(); ++i) {
            EXPECT_EQ(copy[i].first, table[i].first);
            EXPECT_EQ(copy[i].second, table[i].second) << "code " << table[i].first;
        }
    }
}

}  // namespace
}  // namespace rbdump_test
