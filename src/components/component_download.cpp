/*
 * Downloads a component and its detached signature over HTTP as kit tasks, keeping the progress
 * bar and window alive through WaitForTask. It then verifies the archive with Ed25519 against a
 * replaceable public key before optionally extracting it. The key lives in a function-local
 * static, so tests can swap it through SetComponentPublicKey before downloading. Every failure
 * path logs, removes an archive that arrived but did not verify, and alerts through the installed
 * window, which may be absent.
 */
#include "components/component_download.h"

#include <chrono>
#include <cstdio>
#include <memory>

#include "build_info.h"
#include "components/chilkat_zip.h"
#include "components/component_window.h"
#include "components/task_wait.h"
#include "kit/http.h"
#include "kit/signature.h"
#include "radio/playback.h"
#include "support/files.h"
#include "support/folders.h"
#include "support/guarded.h"
#include "support/lang_text.h"
#include "support/log.h"
#include "support/paths.h"
#include "support/text_edges.h"

namespace tolvaro {

namespace {

// One millisecond between polls keeps the bar and the window's events responsive while a download
// runs.
constexpr int kDownloadPollMs = 1;

std::string& publicKey() {
    static std::string key = build::kComponentPublicKey;
    return key;
}

// Language strings may carry surrounding blanks, which would otherwise end up inside the joined
// alert and log texts.
std::string lang(int index) { return std::string(detail::TrimBlanks(LangText[index])); }

void alertFailure(const std::string& url, const std::string& detailText) {
    if (ComponentWindow* window = Components()) {
        // The title is language string 475; the message stacks string 325, the address and the
        // detail on separate lines; style 0.
        window->showAlert(lang(475), lang(325) + "\r\n" + url + "\r\n" + detailText, 0);
    }
}

// Fetches url into path as a task, the bar following it; true when it arrived with status 200.
bool fetch(kit::Http& http, const std::string& url, const std::string& path) {
    std::unique_ptr<kit::Task> task = http.DownloadAsync(url, path);
    // A task that cannot be started counts as a failed fetch without any waiting.
    if (!task->Run()) {
        return false;
    }
    ComponentWindow* window = Components();
    return WaitForTask(*task, kDownloadPollMs, [&] {
        if (window != nullptr) {
            window->setProgressValue(task->PercentDone());
        }
    });
}

std::string lowerExtension(const std::string& path) {
    // Only the first four characters of the extension count, lowered: an extension ".ZipX" becomes
    // ".zip" and is extracted.
    std::string extension = PathExtension(path).substr(0, 4);
    for (char& c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension;
}

void install(const std::string& destination) {
    const std::string extension = lowerExtension(destination);
    if (extension == ".zip") {
        ComponentWindow* window = Components();
        if (window != nullptr) {
            window->showProgress(destination, LangText[1389], true);
        }
        // Empty option text and password mean the password check runs and no password is set;
        // asynchronous, so the window keeps processing events during extraction.
        ChilkatZip(destination, DataFolder() + "/", "", "", true);
        if (window != nullptr) {
            window->hideProgress();
        }
    } else if (extension == ".exe" || extension == ".msi") {
        // Windows installers have no meaning here, and a downloaded program is never run.
        LogLine("Installer not started on this system: " + destination);
    }
}

}  // namespace

const std::string& ComponentPublicKey() { return publicKey(); }
void SetComponentPublicKey(const std::string& key) { publicKey() = key; }

void scaricacomponente(const std::string& url, const std::string& destination, bool installIt) {
    guarded("scaricacomponente", [&] {
        const auto started = std::chrono::steady_clock::now();
        LogLine(lang(324) + " " + PathFileName(destination));
        // Checked before anything is fetched, so a build without a key never writes a component to
        // disk.
        if (ComponentPublicKey().empty()) {
            LogLine("Component download refused: this build has no component signing key - " + url);
            alertFailure(url, "");
            return;
        }
        ComponentWindow* window = Components();
        if (window != nullptr) {
            window->showProgress(url, lang(324) + " " + PathBaseName(destination) + "\r\n" + lang(391), true);
        }
        kit::Http http;
        http.UserAgent = UserAgent;
        http.FetchFromCache = false;
        http.AllowGzip = false;
        http.Limits.maxBytes = kComponentMaxBytes;
        const std::string signature = destination + kSignatureSuffix;
        const bool fetched = fetch(http, url, destination);
        // Short-circuit: the signature is fetched only after the archive arrived with status 200,
        // and fetched records which of the two steps failed.
        const bool ok = fetched && fetch(http, url + kSignatureSuffix, signature);
        if (window != nullptr) {
            window->hideProgress();
        }
        if (!ok) {
            LogLine("<" + http.LastErrorText());
            if (fetched) {
                RemoveFile(destination);  // an archive without its signature is never used
            }
            alertFailure(url, http.LastStatusText());
            return;
        }
        std::string why;
        if (!kit::VerifyEd25519File(destination, signature, ComponentPublicKey(), &why)) {
            // An archive that is not the broadcaster's is not kept where it could be taken for one.
            LogLine("Error on scaricacomponente signature " + url + " - " + why);
            RemoveFile(destination);
            alertFailure(url, "");
            return;
        }
        // Elapsed steady-clock time, e.g. 2.5 s, is formatted with three decimals as "2.500".
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        char elapsed[32];
        std::snprintf(elapsed, sizeof elapsed, "%.3f", seconds);
        LogLine(lang(324) + " " + destination + " completed in " + elapsed + " secs.");
        if (installIt) {
            install(destination);
        }
    });
}

}  // namespace tolvaro
