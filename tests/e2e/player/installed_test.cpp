// The player as a package installs it: `cmake --install` into a staging folder under a prefix
// other than the one the build was configured with, the tree checked, and the installed program
// run on its own against the demonstration broadcaster.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "audio_probe.h"
#include "child_process.h"
#include "testing.h"

namespace tolvaro::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kAppId = "com.tolvaroradio.TolvaroPlayer";
constexpr double kBuiltInToneHz = 300.0;

bool isExecutableFile(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IXUSR) != 0;
}

// The environment of a run in private folders, with SDL's disk audio writing to `audio`.
std::map<std::string, std::string> privateRun(const fs::path& home, const fs::path& audio) {
    fs::create_directories(home / "runtime");
    fs::permissions(home / "runtime", fs::perms::owner_all);
    return {{"XDG_DATA_HOME", (home / "data").string()},
            {"XDG_CACHE_HOME", (home / "cache").string()},
            {"XDG_CONFIG_HOME", (home / "config").string()},
            {"XDG_RUNTIME_DIR", (home / "runtime").string()},
            {"SDL_AUDIODRIVER", "disk"},
            {"SDL_DISKAUDIOFILE", audio.string()},
            {"QT_QPA_PLATFORM", "xcb"},
            // A session bus that is not there: the program must run without one.
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home / "no-bus").string()}};
}

std::string debugLog(const fs::path& home) {
    std::string log;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(home / "data" / "TolvaroPlayer" / "Debug", ignored)) {
        log += testing::readFile(entry.path());
    }
    return log;
}

TEST(InstalledPlayer, RelocatedTreeHasTheDesktopFilesAndPlays) {
    testing::TempDir root;
    const fs::path stage = root.path() / "stage";
    int status = -1;
    const std::string installLog = RunCommand(
        "DESTDIR=" + Quoted(stage.string()) + " " + Quoted(TOLVARO_CMAKE_COMMAND) + " --install " +
            Quoted(TOLVARO_BUILD_DIR) + " --prefix /opt/tolvaro 2>&1",
        status);
    ASSERT_EQ(status, 0) << installLog;

    const fs::path prefix = stage / "opt" / "tolvaro";
    const fs::path program = prefix / "bin" / "tolvaroplayer";
    EXPECT_TRUE(isExecutableFile(program));
    for (const fs::path& file :
         {prefix / "share/tolvaroplayer/Languages/English.lng", prefix / "share/tolvaroplayer/Languages/Italian.lng",
          prefix / "share/applications" / (std::string(kAppId) + ".desktop"),
          prefix / "share/icons/hicolor/scalable/apps" / (std::string(kAppId) + ".svg"),
          prefix / "share/metainfo" / (std::string(kAppId) + ".metainfo.xml")}) {
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
    }
    // Nothing but the program lies in bin/: the language files are found through share/.
    EXPECT_FALSE(fs::exists(prefix / "bin" / "Languages"));

    // The files a desktop reads are valid for the desktop's own tools.
    const std::string desktopCheck = RunCommand(
        "desktop-file-validate " + Quoted((prefix / "share/applications" / (std::string(kAppId) + ".desktop")).string()) +
            " 2>&1",
        status);
    EXPECT_EQ(status, 0) << desktopCheck;
    const std::string metainfoCheck = RunCommand(
        "appstreamcli validate --no-net " +
            Quoted((prefix / "share/metainfo" / (std::string(kAppId) + ".metainfo.xml")).string()) + " 2>&1",
        status);
    EXPECT_EQ(status, 0) << metainfoCheck;

    // --version answers without a display, before anything else starts.
    const std::string version = RunCommand("env -u DISPLAY " + Quoted(program.string()) + " --version", status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(version, "TolvaroPlayer " TOLVARO_VERSION "\n");

    // The installed program finds its language files and plays the built-in station.
    const fs::path home = root.path() / "home";
    const fs::path audio = home / "output.raw";
    fs::create_directories(home);
    const AudioProbe probe(audio);
    ChildProcess player({program.string()}, privateRun(home, audio), home / "output.txt");
    ASSERT_TRUE(player.started());
    const auto frames = [&] {
        std::error_code ignored;
        const auto size = fs::file_size(audio, ignored);
        return ignored ? std::int64_t{0} : static_cast<std::int64_t>(size / (2 * sizeof(float)));
    };
    const bool playing = testing::waitFor(
        [&] {
            const std::int64_t end = frames();
            return end > AudioProbe::seconds(1.0) &&
                   probe.tone(kBuiltInToneHz, end - AudioProbe::seconds(0.5), end) > 0.3;
        },
        40.0);
    const bool stillRunning = player.running();
    player.stop();
    EXPECT_TRUE(playing) << "no station tone in the installed program's output\n"
                         << testing::readFile(home / "output.txt") << debugLog(home);
    EXPECT_TRUE(stillRunning) << testing::readFile(home / "output.txt");
    // Without a session bus there are no media controls, and the log says so once.
    const std::string log = debugLog(home);
    const std::string noBus = "Media controls off: no session bus";
    const std::size_t first = log.find(noBus);
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(noBus, first + 1), std::string::npos) << log;
}

}  // namespace
}  // namespace tolvaro::e2e
