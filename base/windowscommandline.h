#pragma once

// Plain C++ with no Qt, so that the Windows platform file and its test driver build with it.
#include <string>
#include <vector>

// One parameter string that CommandLineToArgvW (and the C runtime of every MinGW or Visual C++
// program) splits back into exactly `arguments`: each is left as it is when it holds no blank, tab,
// line break or quote and is not empty, and is otherwise put in quotes, with every quote escaped
// and the backslashes before a quote (or before the closing quote) doubled. Texts are UTF-8; the
// rules touch ASCII alone, so every other letter passes unchanged.
std::string windowsCommandLine(const std::vector<std::string>& arguments);
