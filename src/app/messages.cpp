#include "app/messages.h"

#include <QCoreApplication>

#include <memory>
#include <mutex>

#include "support/heap_text.h"

namespace tolvaro {
namespace {

// The main window, guarded so that a worker thread never posts to a window that is being
// destroyed: the window unregisters itself under the same lock first.
struct MessageTarget {
    std::mutex lock;
    QObject* window = nullptr;  // guarded by lock
};

MessageTarget& messageTarget() {
    static MessageTarget target;
    return target;
}

char* asText(std::intptr_t value) { return reinterpret_cast<char*>(value); }

}  // namespace

bool WParamIsHeapText(int message) { return message == kMsgZipFailed; }

bool LParamIsHeapText(int message) {
    return message == kMsgShowTitle || message == kMsgLoadMedia || message == kMsgZipFailed;
}

AppMessageEvent::AppMessageEvent(int message, WParam wParam, LParam lParam)
    : QEvent(eventType()),
      message_(message),
      wParam_(wParam),
      lParam_(lParam),
      ownsW_(WParamIsHeapText(message)),
      ownsL_(LParamIsHeapText(message)) {}

AppMessageEvent::~AppMessageEvent() {
    FreeHeapText(takeHeapTextW());
    FreeHeapText(takeHeapTextL());
}

QEvent::Type AppMessageEvent::eventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

char* AppMessageEvent::takeHeapTextW() {
    if (!ownsW_) {
        return nullptr;
    }
    ownsW_ = false;
    return asText(static_cast<std::intptr_t>(wParam_));
}

char* AppMessageEvent::takeHeapTextL() {
    if (!ownsL_) {
        return nullptr;
    }
    ownsL_ = false;
    return asText(lParam_);
}

void SetAppMessageTarget(QObject* target) {
    MessageTarget& t = messageTarget();
    const std::lock_guard guard(t.lock);
    t.window = target;
}

bool PostAppMessage(int message, WParam wParam, LParam lParam) {
    auto event = std::make_unique<AppMessageEvent>(message, wParam, lParam);
    MessageTarget& t = messageTarget();
    const std::lock_guard guard(t.lock);
    if (t.window == nullptr) {
        return false;  // the event's destructor frees its texts
    }
    // Queuing only: the lock is held for a moment, never while a handler runs.
    QCoreApplication::postEvent(t.window, event.release());
    return true;
}

bool SendAppMessage(int message, WParam wParam, LParam lParam) {
    AppMessageEvent event(message, wParam, lParam);
    QObject* window = nullptr;
    {
        MessageTarget& t = messageTarget();
        const std::lock_guard guard(t.lock);
        window = t.window;
    }
    // GUI thread only, where the window cannot go away during the call.
    return window != nullptr && QCoreApplication::sendEvent(window, &event);
}

}  // namespace tolvaro
