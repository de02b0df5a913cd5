#include "windowscommandline.h"

namespace {

std::string quotedArgument(const std::string& argument)
{
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos)
        return argument;
    std::string quoted = "\"";
    for (size_t i = 0;; ++i) {
        size_t backslashes = 0;
        while (i < argument.size() && argument[i] == '\\') {
            ++backslashes;
            ++i;
        }
        if (i == argument.size()) {
            // Before the closing quote every backslash is doubled, or the last would escape it.
            quoted.append(backslashes * 2, '\\');
            break;
        }
        if (argument[i] == '"') {
            // Each backslash doubled, then one more to escape the quote itself.
            quoted.append(backslashes * 2 + 1, '\\');
            quoted.push_back('"');
        } else {
            // Backslashes that precede anything else are taken literally.
            quoted.append(backslashes, '\\');
            quoted.push_back(argument[i]);
        }
    }
    quoted.push_back('"');
    return quoted;
}

} // namespace

std::string windowsCommandLine(const std::vector<std::string>& arguments)
{
    std::string line;
    for (const std::string& argument : arguments) {
        if (!line.empty())
            line.push_back(' ');
        line += quotedArgument(argument);
    }
    return line;
}
