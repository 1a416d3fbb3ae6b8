// What downloads and extraction need from the main window: the progress display, alerts, its
// pending events, and the messages that carry pictures, failures and extraction progress. The
// start-up installs an implementation that forwards to the window, so this layer does not depend
// on the application shell.
#pragma once

#include <cstdint>
#include <string>

#include "engine/engine.h"

namespace tolvaro {

class ComponentWindow {
public:
    virtual ~ComponentWindow() = default;

    // GUI thread only.
    virtual void showProgress(const std::string& title, const std::string& label, bool showBar) = 0;
    virtual void hideProgress() = 0;
    virtual void setProgressValue(int percent) = 0;
    virtual void showAlert(const std::string& title, const std::string& message, int style) = 0;
    virtual void processEvents() = 0;
    // ZIP extraction: sent, so the window shows them before the extraction goes on.
    virtual void sendZipProgress(int percent) = 0;
    virtual void sendZipFinished() = 0;

    // Any thread. The heap texts (TextToHeap) pass to the message, which frees them.
    virtual void postPicture(engine::Channel channel, char* heapPath) = 0;
    virtual void postZipFailed(char* heapSource, char* heapMessage) = 0;
};

// The window downloads work on; nullptr before start-up installs it and after shutdown (they then
// show nothing and post nothing). Safe to read from any thread.
ComponentWindow* Components();
void SetComponentWindow(ComponentWindow* window);

}  // namespace tolvaro
