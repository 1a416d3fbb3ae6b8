/*
 * Answers --help and --version before anything else runs: AnswerCommandLine walks the arguments in
 * order and returns the text of the first of these it meets, with exit status 0, built from the
 * build's product name, company name and version. It returns nothing when neither is found, so the
 * program goes on to start.
 */
#include "app/command_line.h"

#include "build_info.h"

namespace tolvaro {

namespace {

std::string versionText() {
    return std::string(build::kProductName) + " " + build::kFileVersion + "\n";
}

std::string helpText() {
    return std::string("Usage: tolvaroplayer [OPTION]\n"
                       "Plays the radio and TV stations of ") +
           build::kCompanyName +
           " and of its station lists.\n"
           "\n"
           "  -h, --help     show this help and exit\n"
           "  -V, --version  show the version and exit\n"
           "\n"
           "Settings and the debug log are kept in $XDG_DATA_HOME/" + build::kProductName +
           "\n(~/.local/share/" + build::kProductName + " by default).\n"
           "While it runs, the player can be controlled over D-Bus (MPRIS): media keys, the\n"
           "desktop's sound menu or playerctl.\n";
}

}  // namespace

std::optional<CommandLineAnswer> AnswerCommandLine(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        // Arguments after "--" are operands and are never answered; for example {"--", "-h"} gives
        // nothing.
        if (argument == "--") {
            break;
        }
        if (argument == "--help" || argument == "-h") {
            return CommandLineAnswer{helpText(), 0};
        }
        if (argument == "--version" || argument == "-V") {
            return CommandLineAnswer{versionText(), 0};
        }
    }
    return std::nullopt;
}

}  // namespace tolvaro
