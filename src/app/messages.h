// The program's own window messages: callbacks, worker threads and the station lists hand work to
// the GUI thread by posting one of these to the main window, which dispatches it there.
//
// Some messages carry heap texts (TextToHeap) in wParam or lParam. The event owns them: a handler
// takes a text with takeHeapText, and whatever nobody took is freed with the event, so a message
// that is dropped, unhandled or never delivered does not leak.
#pragma once

#include <QEvent>

#include <cstdint>

namespace tolvaro {

// Message numbers.
inline constexpr int kMsgPlayStation = 0x8053;  // wParam kind (0 radio, 1 TV)
inline constexpr int kMsgReadTags = 0x8080;     // wParam channel
inline constexpr int kMsgShowTitle = 0x8042;    // wParam channel, lParam heap text: the title
inline constexpr int kMsgLoadMedia = 0x800D;    // wParam channel, lParam heap text: a file path
inline constexpr int kMsgMpvWakeup = 0x8BB8;    // wParam channel
inline constexpr int kMsgZipFailed = 0x804E;    // wParam heap text "ChilkatZip", lParam heap text: message
inline constexpr int kMsgZipProgress = 0x8083;  // wParam percent done, lParam 100
inline constexpr int kMsgZipFinished = 0x8069;  // no parameters

using WParam = std::uintptr_t;
using LParam = std::intptr_t;

// Which parameters of a message are heap texts owned by the event.
bool WParamIsHeapText(int message);
bool LParamIsHeapText(int message);

class AppMessageEvent : public QEvent {
public:
    AppMessageEvent(int message, WParam wParam, LParam lParam);
    ~AppMessageEvent() override;
    AppMessageEvent(const AppMessageEvent&) = delete;
    AppMessageEvent& operator=(const AppMessageEvent&) = delete;

    // The event type all program messages share.
    static QEvent::Type eventType();

    int message() const { return message_; }
    WParam wParam() const { return wParam_; }
    LParam lParam() const { return lParam_; }

    // Hands a heap text of the message over to the caller, who then frees it; nullptr when the
    // parameter is no heap text or was taken already.
    char* takeHeapTextW();
    char* takeHeapTextL();

private:
    int message_;
    WParam wParam_;
    LParam lParam_;
    bool ownsW_;
    bool ownsL_;
};

// The window that receives the messages (the main window registers itself while it exists).
void SetAppMessageTarget(QObject* target);

// Posts a message to the main window from any thread and returns at once. The message's heap
// texts always pass to the event, also when it cannot be posted (no main window yet): they are
// then freed here. Returns whether the message was posted.
bool PostAppMessage(int message, WParam wParam, LParam lParam);

// Delivers a message to the main window before returning. GUI thread only.
bool SendAppMessage(int message, WParam wParam, LParam lParam);

// A heap text as a message parameter, and back.
inline LParam HeapTextParam(char* text) { return reinterpret_cast<LParam>(text); }

}  // namespace tolvaro
