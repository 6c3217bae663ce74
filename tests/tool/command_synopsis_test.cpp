// Each command's synopsis reads the same in --help, in its usage text and
// in the README, word for word and in one order of options.
#include "support/filter_library.h"
#include "support/temp_dir.h"
#include "tool/tool_runner.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace vn::test {
namespace {

using namespace toolrun;

const std::string readme = std::string(VN_TEST_DATA_DIR) + "/../../README.md";

// The synopsis of the command in text: the words of the line that starts
// with lead followed by the command, and of the lines below it that
// continue it (indented, each beginning with an option in brackets).
std::vector<std::string> synopsisWords(const std::string& text, const std::string& lead, const std::string& command)
{
    std::istringstream lines(text);
    std::string line;
    std::vector<std::string> words;
    bool inside = false;
    const std::string start = lead + command + " ";
    while (std::getline(lines, line)) {
        size_t first = line.find_first_not_of(' ');
        bool continuation = inside && first != std::string::npos && first > 0 && line[first] == '[';
        if (!inside && line.compare(0, start.size(), start) == 0) {
            inside = true;
            line.erase(0, start.size());
        } else if (!continuation) {
            if (inside)
                break;
            continue;
        }
        std::istringstream split(line);
        for (std::string word; split >> word;)
            words.push_back(word);
    }
    return words;
}

TEST(CommandSynopsis, HelpUsageAndReadmeAgree)
{
    std::string help;
    ASSERT_EQ(run("--help", &help), 0) << help;
    const std::string readmeText = readFile(readme);
    ASSERT_FALSE(readmeText.empty()) << readme;
    for (const char* command : {"save", "delete", "repair", "info", "render"}) {
        std::vector<std::string> inHelp = synopsisWords(help, "  ", command);
        ASSERT_GT(inHelp.size(), 0u) << command;
        EXPECT_EQ(synopsisWords(readmeText, "    build/vnpdf ", command), inHelp) << command;
        std::string usage;
        EXPECT_EQ(run(std::string(command) + " --no-such-option", &usage), 2) << command;
        EXPECT_EQ(synopsisWords(usage, "usage: vnpdf ", command), inHelp) << command << ": " << usage;
    }
}

}  // namespace
}  // namespace vn::test
