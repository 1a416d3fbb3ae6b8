// TolvaroPlayer: the program composes the libraries; everything else lives in them.
#include <QApplication>

#include <cstdio>

#include "app/command_line.h"
#include "app/startup.h"
#include "support/allocator.h"
#include "video/mpv_library.h"

int main(int argc, char* argv[]) {
    tolvaro::ConfigureAllocator();
    // --help and --version answer before the toolkit looks for a display.
    if (const auto answer = tolvaro::AnswerCommandLine({argv + (argc > 0 ? 1 : 0), argv + argc})) {
        // A closed or full standard output is a failure, as for any command-line tool.
        const bool written = std::fputs(answer->text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
        return written ? answer->status : 1;
    }
    tolvaro::video::PreferX11ForVideo();
    QApplication application(argc, argv);
    return tolvaro::RunPlayer();
}
