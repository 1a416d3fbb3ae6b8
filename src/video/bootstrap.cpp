/*
 * Decides which libmpv the video engine uses and makes it available. init_libmpv probes the
 * private copy under the data folder by loading it and reading versions through a throwaway
 * player. ChooseMpvLibrary then asks for the system library's version only when the private copy
 * is absent or too old. After that the check deletes an outdated private copy and either settles
 * on the system library or fetches the archive through the installed component download. The
 * outcome stays in file-level state (LibmpvReady, chosen), so later calls return true at once, and
 * detail::ResetBootstrap clears it.
 */
#include "video/bootstrap.h"

#include <filesystem>
#include <limits>
#include <vector>

#include "build_info.h"
#include "support/files.h"
#include "support/folders.h"
#include "support/guarded.h"
#include "support/log.h"
#include "support/paths.h"
#include "support/text.h"
#include "video/mpv_calls.h"
#include "video/mpv_library.h"
#include "video/player_options.h"

namespace tolvaro::video {

namespace {

// Set once a usable library is found, after which init_libmpv returns true without checking again;
// checking marks a check under way, and chosen is what ChosenMpvLibrary reports.
bool LibmpvReady = false;
bool checking = false;
std::string chosen;
// The threshold every comparison in the check uses; tests replace it through
// detail::ResetBootstrap.
std::string requiredVersion = kRequiredMpvVersion;
// Empty until SetComponentDownload is called, and while empty a missing private copy is never
// fetched.
ComponentDownload componentDownload;

// Parts 1 to 4 of a dotted version; missing ones are "0".
std::vector<std::string> versionParts(const std::string& text) {
    // Keeps at most four parts: "1.2" gives 1, 2, 0, 0, and "1.2.3.4.5" stops at 1, 2, 3, 4, so a
    // fifth part is never looked at.
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (parts.size() < 4) {
        const std::size_t dot = text.find('.', start);
        parts.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) {
            break;
        }
        start = dot + 1;
    }
    parts.resize(4, "0");
    return parts;
}

// The number the text starts with; 0 when it does not start with a digit.
long long leadingNumber(const std::string& text) {
    long long value = 0;
    for (char c : text) {
        // Stops at the first non-digit, so "1dirty" reads as 1 and "dirty" as 0; the cap above
        // 10^12 keeps the next multiply well inside long long.
        if (c < '0' || c > '9' || value > 1'000'000'000'000LL) {
            break;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

bool fileExists(const std::string& path) {
    std::error_code ignored;
    // Errors such as a denied permission count as absent instead of throwing.
    return std::filesystem::exists(path, ignored);
}

// Loads the library and reads its versions through a short-lived player; the library stays
// loaded. The normalised mpv version, empty when it could not be read.
std::string probe(const std::string& path) {
    // All three texts stay empty when initialize fails, which makes the result empty as well.
    std::string mpvVersion, ffmpegVersion, placeboVersion;
    if (!LoadMpvLibrary(path)) {
        return {};
    }
    const MpvApi& mpv = *Mpv();
    // Runs before mpv.create because libmpv needs the C numeric locale.
    PrepareProcessForMpv();
    mpv_handle* player = mpv.create();
    if (player == nullptr) {
        return {};
    }
    SetOptions(player, kNoScripts);
    if (mpv.initialize(player) == 0) {
        mpvVersion = MPVGetPropertyString(player, "mpv-version");
        ffmpegVersion = MPVGetPropertyString(player, "ffmpeg-version");
        placeboVersion = MPVGetPropertyString(player, "libplacebo-version");
    }
    // The player exists only to read versions and is destroyed here, while the library stays
    // loaded.
    mpv.terminateDestroy(player);
    LogLine("Libmpv-2.dll path: " + path);
    LogLine("Libmpv-2.dll version: " + mpvVersion);
    LogLine("FFMpeg version: " + ffmpegVersion);
    LogLine("Libplacebo version: " + placeboVersion);
    const std::string normalised = NormaliseMpvVersion(mpvVersion);
    LogLine(normalised + " - " + requiredVersion);
    return normalised;
}

std::string mpvFolder() {
    return DataFolder() + "/" + kMpvFolderName + "/";
}

}  // namespace

bool controllaversioni(const std::string& current, const std::string& required) {
    // Decides at the first differing part: "0.35.1.dirty" against "0.35.0" reads 0,35,1,0 and
    // 0,35,0,0, differs at the third part with 0 < 1, and gives false, meaning new enough. Equal
    // versions also give false.
    return guardedPlain("controllaversioni", [&] {
        const std::vector<std::string> have = versionParts(current);
        const std::vector<std::string> want = versionParts(required);
        for (std::size_t k = 0; k < 4; ++k) {
            const long long a = leadingNumber(have[k]);
            const long long b = leadingNumber(want[k]);
            if (b != a) {
                return b > a;
            }
        }
        return false;
    });
}

std::string NormaliseMpvVersion(const std::string& reported) {
    if (reported.empty()) {
        return {};
    }
    constexpr std::int32_t kEvery = std::numeric_limits<std::int32_t>::max();
    // kEvery, the largest int32, is the occurrence count for both filtraqualcosa calls, so no
    // occurrence is left behind.
    std::string text = filtraqualcosa(reported, "mpv v", "", kEvery);
    // Builds of distributions report themselves without the "v" ("mpv 0.35.1").
    if (text.rfind("mpv ", 0) == 0) {
        text.erase(0, 4);
    }
    return filtraqualcosa(text, "-", ".", kEvery);
}

MpvChoice ChooseMpvLibrary(const std::optional<std::string>& privateVersion,
                           const std::function<std::optional<std::string>()>& systemVersion,
                           const std::string& required) {
    MpvChoice choice;
    // An empty private version counts as too old: "" reads 0,0,0,0, so against "0.35.0" the second
    // part differs with 35 > 0 and the copy is marked for deletion.
    if (privateVersion) {
        if (!controllaversioni(*privateVersion, required)) {
            choice.source = MpvSource::Private;
            return choice;
        }
        choice.deletePrivate = true;
    }
    // The callback runs only here, so a recent private copy never causes the system library to be
    // loaded; an empty callback means no system library.
    const std::optional<std::string> system = systemVersion ? systemVersion() : std::nullopt;
    // A system library that is also too old leads to Download.
    choice.source = system && !controllaversioni(*system, required) ? MpvSource::System : MpvSource::Download;
    return choice;
}

void SetComponentDownload(ComponentDownload download) {
    componentDownload = std::move(download);
}

bool ComponentDownloadInstalled() {
    return static_cast<bool>(componentDownload);
}

std::string PrivateMpvPath() {
    return mpvFolder() + kMpvLibraryName;
}

std::string ObsoleteMpvPath() {
    return DataFolder() + "/" + kMpvLibraryName;
}

std::string ChosenMpvLibrary() {
    return chosen;
}

bool init_libmpv() {
    // The obsolete copy is removed on every call, even after the check has settled.
    RemoveFile(ObsoleteMpvPath());
    if (LibmpvReady) {
        return true;
    }
    // A call nested in the download's event processing finds checking set and returns false
    // instead of starting a second check.
    if (checking) {
        return false;
    }
    checking = true;
    // Done clears checking on every way out of this function, including a return from inside
    // guarded.
    struct Done {
        ~Done() { checking = false; }
    } done;
    return guarded("init_libmpv", [&] {
        const std::string folder = mpvFolder();
        if (!FolderExists(folder, false)) {
            SHCreateDirectoryEx(folder);
        }
        const std::string privatePath = PrivateMpvPath();
        std::optional<std::string> privateVersion;
        if (fileExists(privatePath)) {
            privateVersion = probe(privatePath);
        }
        const MpvChoice choice = ChooseMpvLibrary(privateVersion, [] () -> std::optional<std::string> {
            // A system library that cannot be loaded counts as none; one whose version cannot be
            // read counts as too old.
            UnloadMpvLibrary();
            // UnloadMpvLibrary above drops a private copy that its probe left loaded before the
            // system library is tried.
            if (!LoadMpvLibrary(kSystemMpvLibrary)) {
                return std::nullopt;
            }
            return probe(kSystemMpvLibrary);
        }, requiredVersion);
        if (choice.deletePrivate) {
            LogLine("there is a new version " + requiredVersion);
            // Only the private copy is ever deleted, never a library of the system.
            if (LoadedMpvLibrary() == privatePath) {
                UnloadMpvLibrary();
            }
            RemoveFile(privatePath);
        }
        if (choice.source == MpvSource::System) {
            // The system library is recorded by file name and stays loaded from its probe.
            chosen = kSystemMpvLibrary;
            LibmpvReady = true;
            return LibmpvReady;
        }
        // Drops a system library that was probed and found too old, so it does not stay loaded
        // while the private copy is used or fetched.
        if (LoadedMpvLibrary() != privatePath) {
            UnloadMpvLibrary();
        }
        if (!fileExists(privatePath) && componentDownload) {
            // The call returns only when the download has ended, and only the file check that
            // follows tells whether the library arrived.
            componentDownload(std::string(build::kServerBase) + kMpvArchivePath, CacheFolder() + "/" + kMpvArchiveFile);
            if (!fileExists(privatePath)) {
                // A failed download has said why; an archive that unpacked without the library has not.
                LogLine("Video engine still missing after its download: " + privatePath);
            }
        }
        // A freshly downloaded copy is accepted because it exists, without a version probe.
        if (fileExists(privatePath)) {
            chosen = privatePath;
            LibmpvReady = true;
        }
        // False leaves the check unsettled, so the next call tries again.
        return LibmpvReady;
    }, LibmpvReady);
}

namespace detail {
void ResetBootstrap(const std::string& required) {
    // Unloading here lets the next check's probes start with no library loaded.
    UnloadMpvLibrary();
    LibmpvReady = false;
    chosen.clear();
    requiredVersion = required;
}
}  // namespace detail

}  // namespace tolvaro::video
