#include "app/messages.h"

#include <QCoreApplication>

#include <atomic>
#include <memory>

#include "support/heap_text.h"

namespace tolvaro {
namespace {

std::atomic<QObject*> messageTarget{nullptr};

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

void SetAppMessageTarget(QObject* target) { messageTarget.store(target); }

bool PostAppMessage(int message, WParam wParam, LParam lParam) {
    auto event = std::make_unique<AppMessageEvent>(message, wParam, lParam);
    QObject* target = messageTarget.load();
    if (target == nullptr) {
        return false;  // the event's destructor frees its texts
    }
    QCoreApplication::postEvent(target, event.release());
    return true;
}

bool SendAppMessage(int message, WParam wParam, LParam lParam) {
    AppMessageEvent event(message, wParam, lParam);
    QObject* target = messageTarget.load();
    return target != nullptr && QCoreApplication::sendEvent(target, &event);
}

}  // namespace tolvaro
