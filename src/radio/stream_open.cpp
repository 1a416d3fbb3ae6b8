#include "radio/stream_open.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <memory>
#include <thread>

#include "radio/playback.h"

namespace tolvaro {

engine::Channel OpenStreamAnswering(const std::string& address, std::uint32_t flags) {
    struct Outcome {
        std::atomic<bool> done{false};
        engine::Channel channel = 0;
    };
    auto outcome = std::make_shared<Outcome>();
    std::thread worker([outcome, address, flags] {
        outcome->channel = engine::streamCreateURL(address, flags);
        outcome->done.store(true);
        // Wakes the wait below at once; the application outlives the wait, which joins this thread.
        if (QCoreApplication* application = QCoreApplication::instance()) {
            QCoreApplication::postEvent(application, new QEvent(QEvent::None));
        }
    });
    // Only guards against a wake-up that never comes.
    QTimer guard;
    guard.start(50);
    bool aborted = false;
    while (!outcome->done.load()) {
        if (AppClosing && !aborted) {
            // The window is closing: nobody waits for this stream any more.
            engine::abortOpens();
            aborted = true;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    worker.join();
    return outcome->channel;
}

}  // namespace tolvaro
