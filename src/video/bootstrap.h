// The video engine check: at the first video start the library's version is checked and, when it
// is missing or older than the program needs, the signed archive is fetched from the broadcaster
// and unpacked into the data folder, without a restart.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace tolvaro::video {

// The oldest libmpv release the program works with (mpv's own numbering).
inline constexpr const char* kRequiredMpvVersion = "0.35.0";
// The private copy, below the data folder, and the archive that delivers it.
inline constexpr const char* kMpvFolderName = "mpv";
inline constexpr const char* kMpvLibraryName = "libmpv.so.2";
inline constexpr const char* kMpvArchivePath = "/service/mpv_linux.zip";  // on the server base
inline constexpr const char* kMpvArchiveFile = "libmpv.zip";              // in the cache folder

// True when `required` is a higher dotted version than `current`: four parts compared as numbers
// by their leading digits (missing parts are 0, later parts ignored). False on any error.
bool controllaversioni(const std::string& current, const std::string& required);

// The version text libmpv reports ("mpv v0.35.1-dirty") as a dotted version ("0.35.1.dirty").
std::string NormaliseMpvVersion(const std::string& reported);

// Where the program takes its video engine from.
enum class MpvSource { Private, System, Download };

struct MpvChoice {
    bool deletePrivate = false;  // the private copy is too old or unusable
    MpvSource source = MpvSource::Download;
};

// The decision: a private copy that is recent enough is used; one that is older or whose version
// cannot be read (empty text) is deleted; without a usable private copy the system's library is
// used when it is recent enough, and otherwise the archive is downloaded. `privateVersion` is
// nullopt when there is no private copy; `systemVersion` is asked only when needed and gives
// nullopt when there is no system library.
MpvChoice ChooseMpvLibrary(const std::optional<std::string>& privateVersion,
                           const std::function<std::optional<std::string>()>& systemVersion,
                           const std::string& required = kRequiredMpvVersion);

// Fetches an archive from `address` into `file` and unpacks it into the data folder after its
// signature check (the component download); returns when it has ended, successfully or not.
using ComponentDownload = std::function<void(const std::string& address, const std::string& file)>;

// Installs the component download the check uses; without one a missing library stays missing.
void SetComponentDownload(ComponentDownload download);
bool ComponentDownloadInstalled();

// The check. True when a usable library is there (and from then on at once); GUI thread. Only
// one check runs at a time: a call made while one is under way (nested in its download's event
// processing) returns false.
bool init_libmpv();

// The library init_libmpv settled on (a path or the system's file name); empty before.
std::string ChosenMpvLibrary();

// Paths of the private copy and of the obsolete copy in the data folder.
std::string PrivateMpvPath();
std::string ObsoleteMpvPath();

namespace detail {
// Forgets a settled check (tests run several checks in one process) and sets the required version.
void ResetBootstrap(const std::string& required = kRequiredMpvVersion);
}  // namespace detail

}  // namespace tolvaro::video
