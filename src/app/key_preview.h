// Screen_KeyPreview: sees every key event of the application before any window does.
#pragma once

#include <QObject>

namespace tolvaro {

class MainWindow;

class KeyPreview : public QObject {
public:
    // Installs itself on the application; removed again when the window goes.
    explicit KeyPreview(MainWindow* window);
    ~KeyPreview() override;

    // Whether the key event is cancelled: every key pressed with Alt, and F10, is, so that no
    // system key reaches a window. Escape leaves full-window mode (the key itself goes on).
    bool Screen_KeyPreview(QEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MainWindow* window_;
};

}  // namespace tolvaro
