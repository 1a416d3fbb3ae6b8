#include "app/main_loop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cmath>

#include "app/messages.h"
#include "app/startup.h"
#include "radio/now_playing.h"
#include "radio/playback.h"
#include "radio/playback_window.h"
#include "radio/stream_info.h"
#include "support/lang_text.h"
#include "support/thread_slots.h"
#include "video/player_start.h"

namespace tolvaro {

namespace {

const QEvent::Type kActivityEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

// An engine activity notice, carried from an engine thread to the GUI thread. The pass reads
// the channel's state itself, so the notice names only the channel.
class ActivityEvent : public QEvent {
public:
    explicit ActivityEvent(engine::Channel channel) : QEvent(kActivityEventType), channel_(channel) {}
    engine::Channel channel() const { return channel_; }

private:
    engine::Channel channel_;
};

// Lives on the GUI thread: receives the activity notices and owns the stall timer, so that the
// watchdog runs only when the current channel changes state or a stall reaches its limit,
// instead of polling.
class Watchdog : public QObject {
public:
    explicit Watchdog(QObject* parent) : QObject(parent) {
        stallTimer_.setSingleShot(true);
        stallTimer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&stallTimer_, &QTimer::timeout, this, [] { WatchdogPass(); });
    }

    void armStallTimer(int ms) { stallTimer_.start(ms < 0 ? 0 : ms); }
    void stopStallTimer() { stallTimer_.stop(); }

protected:
    void customEvent(QEvent* event) override {
        if (event->type() != kActivityEventType) {
            return;
        }
        const auto* notice = static_cast<const ActivityEvent*>(event);
        if (notice->channel() != 0 && notice->channel() == CurrentChannel) {
            WatchdogPass();
        }
    }

private:
    QTimer stallTimer_;
};

Watchdog* watchdog = nullptr;
std::atomic<Watchdog*> noticeTarget{nullptr};

// Engine threads: hand the notice over, nothing else.
void onActivity(engine::Channel channel, engine::Activity, void*) {
    if (Watchdog* target = noticeTarget.load(std::memory_order_acquire)) {
        QCoreApplication::postEvent(target, new ActivityEvent(channel));
    }
}

void showPicture(const char* resource) {
    if (PlaybackWindow* window = Playback()) {
        window->showPicture(resource);
    }
}

}  // namespace

void RequestStation(int kind) {
    PostAppMessage(kMsgPlayStation, static_cast<WParam>(kind), 0);
}

void HandleStationRequest(int kind) {
    PlayStation(kind);
    // The watchdog stays out of a start; what the start left behind is looked at right away.
    WatchdogPass();
}

void StartStallWatchdog() {
    if (watchdog == nullptr) {
        watchdog = new Watchdog(QCoreApplication::instance());
    }
    noticeTarget.store(watchdog, std::memory_order_release);
    engine::setActivityListener(&onActivity, nullptr);
}

void StopStallWatchdog() {
    engine::setActivityListener(nullptr, nullptr);
    noticeTarget.store(nullptr, std::memory_order_release);
    if (watchdog != nullptr) {
        watchdog->stopStallTimer();
    }
}

void WatchdogPass() {
    if (watchdog == nullptr || PlayStationRunning() || AppClosing) {
        return;
    }
    int state = 0;
    if (IsLiveChannel(CurrentChannel)) {
        state = engine::channelIsActive(CurrentChannel);
    } else if (CurrentChannel != 0) {
        // A stream the player opened is gone only because it stopped and freed itself, perhaps
        // while a start was waiting and no pass could run: it is restarted like a stopped one.
        state = engine::kStopped;
    } else {
        return;
    }

    if (state == engine::kStalled) {
        // A start clears StallStart: a new stream that is stalled at its first pass begins a
        // stall of its own, even when the stream it replaced was stalled too.
        if (LastChannelState != engine::kStalled || StallStart == 0) {
            StallStart = SecondsClock();
            ShowStatus("..." + LangText[612] + "...");
            showPicture(kPictureWarning);
            FadeTuner(true);
        }
        const double stalled = SecondsClock() - StallStart;
        if (stalled >= kStallRestartSeconds) {
            RequestStation(CurrentKind);
            watchdog->armStallTimer(kStallRetryMs);
        } else {
            watchdog->armStallTimer(static_cast<int>(std::ceil((kStallRestartSeconds - stalled) * 1000)));
        }
    } else if (state == engine::kStopped) {
        watchdog->stopStallTimer();
        RequestStation(CurrentKind);
    } else {
        watchdog->stopStallTimer();
        if (LastChannelState == engine::kStalled) {
            showPicture(kPictureOk);
            ShowStatus("..." + LangText[1052] + "...");
            StallStart = 0;
            ReadTags(CurrentChannel);
        }
        FadeTuner(false);
    }
    LastChannelState = state;
}

void RunWaitLoop() {
    while (!CloseRequested()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

void Shutdown() {
    StopStallWatchdog();
    engine::stop();
    engine::free();
    // The engine is gone, so the audio bridges end (once their players are destroyed); a
    // picture download ends with its transfer.
    for (ThreadSlot& slot : ThreadSlots) {
        WaitThreadSlot(slot, [] { QCoreApplication::processEvents(); });
    }
    video::ShutdownVideo();
    CloseMainWindow();
}

}  // namespace tolvaro
