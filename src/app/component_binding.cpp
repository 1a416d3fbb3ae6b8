/*
 * Connects the downloads to the main window through an adapter implementing ComponentWindow.
 * Progress and alert calls go straight to the window. Zip progress, zip finished, picture and
 * failure reports become application messages instead. BindComponentWindow installs the adapter
 * and two starters. UnbindComponentWindow clears them before freeing the adapter, so the
 * registered pointer never outlives it.
 */
#include "app/component_binding.h"

#include <QCoreApplication>

#include <memory>

#include "app/alert_window.h"
#include "app/main_window.h"
#include "app/messages.h"
#include "components/component_download.h"
#include "components/component_window.h"
#include "components/station_download.h"
#include "radio/station_picture.h"
#include "video/bootstrap.h"

namespace tolvaro {

namespace {

// The downloads' view of the main window: the display calls forward to it, the rest are messages.
class MainWindowComponents : public ComponentWindow {
public:
    explicit MainWindowComponents(MainWindow& window) : window_(window) {}

    void showProgress(const std::string& title, const std::string& label, bool showBar) override {
        window_.ShowProgress(title, label, showBar);
    }
    void hideProgress() override { window_.HideProgress(); }
    void setProgressValue(int percent) override { window_.setProgressValue(percent); }
    void showAlert(const std::string& title, const std::string& message, int style) override {
        ShowAlert(title, message, style);
    }
    void processEvents() override { QCoreApplication::processEvents(); }
    // The percentage goes as the first parameter, with 100 as the second, the whole it is out of.
    void sendZipProgress(int percent) override { SendAppMessage(kMsgZipProgress, WParam(percent), 100); }
    void sendZipFinished() override { SendAppMessage(kMsgZipFinished, 0, 0); }
    void postPicture(engine::Channel channel, char* heapPath) override {
        PostAppMessage(kMsgLoadMedia, WParam(channel), HeapTextParam(heapPath));
    }
    void postZipFailed(char* heapSource, char* heapMessage) override {
        PostAppMessage(kMsgZipFailed, reinterpret_cast<WParam>(heapSource), HeapTextParam(heapMessage));
    }

private:
    MainWindow& window_;
};

std::unique_ptr<MainWindowComponents> binding;

}  // namespace

void BindComponentWindow(MainWindow& window) {
    // The adapter is owned by this file-level pointer; the downloads receive only its raw pointer.
    binding = std::make_unique<MainWindowComponents>(window);
    SetComponentWindow(binding.get());
    // A radio start and every title change fetch the station's picture.
    SetStationPictureStarter([](engine::Channel channel) { StartStationPictureDownload(channel); });
    video::SetComponentDownload([](const std::string& address, const std::string& file) {
        scaricacomponente(address, file, true);
    });
}

void UnbindComponentWindow() {
    // The starters and the window registration are cleared first; the adapter is destroyed only
    // after nothing refers to it.
    video::SetComponentDownload({});
    SetStationPictureStarter({});
    SetComponentWindow(nullptr);
    binding.reset();
}

}  // namespace tolvaro
