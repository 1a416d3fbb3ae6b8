// The few command-line options every program answers: --help and --version print on standard
// output and end the program before any window or sound starts. Everything else on the command
// line is left to the toolkit.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tolvaro {

struct CommandLineAnswer {
    std::string text;  // for standard output, ending with a newline
    int status = 0;    // the process's exit status
};

// The answer to the arguments (without the program name), or nothing when the program should run.
// The first of --help/-h and --version/-V wins; "--" ends the options.
std::optional<CommandLineAnswer> AnswerCommandLine(const std::vector<std::string>& arguments);

}  // namespace tolvaro
