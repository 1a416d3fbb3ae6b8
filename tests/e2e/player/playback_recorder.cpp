/*
 * Puts itself in front of whatever playback window is current when constructed and passes every
 * call on to it. Along the way it records pictures, changed status messages, the title label,
 * progress labels and alerts, each with the clock time and the audio output frame. The destructor
 * puts the previous window back only if this one is still installed.
 */
#include "playback_recorder.h"

#include "engine/engine.h"
#include "radio/playback.h"

namespace tolvaro::e2e {

PlaybackRecorder::PlaybackRecorder() : inner_(Playback()) {
    SetPlaybackWindow(this);
}

PlaybackRecorder::~PlaybackRecorder() {
    // If another window has been installed in front of this one since, that window stays
    // installed.
    if (Playback() == this) {
        SetPlaybackWindow(inner_);
    }
}

std::vector<Shown> PlaybackRecorder::since(std::size_t from, Shown::Kind kind) const {
    std::vector<Shown> found;
    for (std::size_t i = from; i < shown_.size(); ++i) {
        if (shown_[i].kind == kind) {
            found.push_back(shown_[i]);
        }
    }
    return found;
}

void PlaybackRecorder::note(Shown::Kind kind, std::string text) {
    shown_.push_back({kind, std::move(text), SecondsClock(), engine::outputPosition()});
    if (onShown) {
        onShown(shown_.back());
    }
}

void PlaybackRecorder::showPicture(std::string_view resourceName) {
    note(Shown::Picture, std::string(resourceName));
    // Counted atomically because helper threads poll this while the GUI thread is showing
    // pictures.
    if (resourceName == kPictureConnecting) {
        starts.fetch_add(1);
    }
    inner_->showPicture(resourceName);
}

void PlaybackRecorder::setStatusPanels(const std::string& time, const std::string& message) {
    // The one-second information tick repeats itself; only changes are worth noting.
    if (message != lastStatus_) {
        lastStatus_ = message;
        note(Shown::Status, message);
    }
    inner_->setStatusPanels(time, message);
}

void PlaybackRecorder::setInfoText(int index, const std::string& text) {
    // Only non-empty text for info label 3 counts as the title.
    if (index == 3 && !text.empty()) {
        note(Shown::Title, text);
    }
    inner_->setInfoText(index, text);
}

void PlaybackRecorder::showProgress(const std::string& title, const std::string& label, bool showBar) {
    note(Shown::Progress, label);
    inner_->showProgress(title, label, showBar);
}

void PlaybackRecorder::showAlert(const std::string& title, const std::string& message, int style) {
    note(Shown::Alert, title + "|" + message);
    inner_->showAlert(title, message, style);
}

}  // namespace tolvaro::e2e
