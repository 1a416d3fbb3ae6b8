/*
 * Extracts a zip archive with the kit's Zip class, either in one blocking call or as a task whose
 * progress goes to the component window. Failures are reported to the component window, when one
 * is bound, as a posted message that names the archive. Open and extraction failures also log the
 * kit's error text.
 */
#include "components/chilkat_zip.h"

#include "components/component_window.h"
#include "components/task_wait.h"
#include "support/heap_text.h"
#include "support/lang_text.h"
#include "support/log.h"
#include "support/text_edges.h"

namespace tolvaro {

namespace {

void postFailure(const std::string& message) {
    if (ComponentWindow* window = Components()) {
        // Nothing is reported when no component window is bound.
        window->postZipFailed(TextToHeap(kZipSource), TextToHeap(message));
    }
}

}  // namespace

bool ChilkatZip(const std::string& archive, const std::string& targetFolder, const std::string& optionText,
                const std::string& password, bool asynchronous, const kit::ZipLimits& limits) {
    kit::Zip zip;
    zip.Limits = limits;
    if (!zip.OpenZip(archive)) {
        LogLine(zip.LastErrorText());
        postFailure(archive);
        return false;
    }
    // The password is checked only when no option text is given; with option text, the password is
    // not set here at all.
    if (optionText.empty() && !password.empty()) {
        zip.DecryptPassword = password;
        if (!zip.VerifyPassword()) {
            postFailure(archive + "\r\n" + std::string(detail::TrimBlanks(LangText[711])));
            return false;
        }
    }
    LogLine("Unzipfile " + archive);
    bool ok = false;
    if (asynchronous) {
        std::unique_ptr<kit::Task> task = zip.UnZipAsync(targetFolder);
        // If the task does not start, ok stays false and no finished notice is sent.
        if (task->Run()) {
            ComponentWindow* window = Components();
            // Polls every kZipPollMs and sends the task's percent done each time. The window
            // pointer is taken once, before the wait begins.
            ok = WaitForTask(*task, kZipPollMs, [&] {
                if (window != nullptr) {
                    window->sendZipProgress(task->PercentDone());
                }
            });
            if (window != nullptr) {
                window->sendZipFinished();
            }
        }
    } else {
        // A negative count from UnZip means failure, so extracting zero files still counts as
        // success.
        ok = zip.UnZip(targetFolder) >= 0;
    }
    if (!ok) {
        LogLine(zip.LastErrorText());
        postFailure(archive);
    }
    // The archive is closed on both the success path and the extraction-failure path.
    zip.CloseZip();
    return ok;
}

}  // namespace tolvaro
