// Win_1's own event handling: the layout on every size change, full-window mode, the key
// preview, the dispatch of the program's messages and the close request.
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>

#include "app/key_preview.h"
#include "app/layout.h"
#include "app/main_window.h"
#include "app/placement.h"
#include "app/settings.h"
#include "app/widgets.h"
#include "support/guarded.h"
#include "support/heap_text.h"

namespace tolvaro {
namespace {

const QString kTagSet = QStringLiteral("1");

void moveX(QWidget& widget, int x) { widget.move(x, widget.y()); }

}  // namespace

// --- Layout ----------------------------------------------------------------------------------

QSize MainWindow::frameExtra() const { return frameGeometry().size() - geometry().size(); }

bool MainWindow::fullWindowRequested() const { return fullWindowTag_ == kTagSet; }

bool MainWindow::videoFillsWindow() const {
    if (!fullWindowRequested() || !hooks.videoState) {
        return false;
    }
    const VideoState video = hooks.videoState();
    // Only a live stream fills the window; a video file or a picture keeps its place.
    return video.hasPlayer && video.mediaKind == 0;
}

void MainWindow::Win_1_ReSize() {
    const QSize extra = frameExtra();
    const QSize outer = size() + extra;
    const QSize wanted = EnforcedOuterSize(outer);
    if (wanted != outer) {
        resize(wanted - extra);
    }
    if (!controlsCreated_) {
        return;
    }
    const WindowLayout l = ComputeLayout(size(), videoFillsWindow());

    moveX(*scrvolume_, l.volumeX);
    moveX(*chkmute_, l.volumeX);
    for (QLabel* lamp : lbmeter_) moveX(*lamp, l.lampX);
    for (LevelBar* meter : vumeter_) moveX(*meter, l.columnX);
    for (QLabel* info : lbinonda_) moveX(*info, l.columnX);
    moveX(*cmdaprisito_, l.buttonX);
    moveX(*cmdschermointero_, l.buttonX);
    for (std::size_t i = 0; i < cblistaemittenti_.size(); ++i) {
        moveX(*lbsceltastazione_[i], l.columnX);
        moveX(*cblistaemittenti_[i], l.columnX);
    }
    infondo_->setGeometry(0, height() - kStatusBarHeight, width(), kStatusBarHeight);

    for (VideoSurface* surface : videoplayer_) {
        surface->setGeometry(0, 0, l.video.width(), l.video.height());
    }
    // The surface that shows the current channel goes above every other control, in both modes.
    const int player = hooks.videoState ? hooks.videoState().playerIndex : 0;
    videoplayer_[std::size_t(std::clamp(player, 0, int(videoplayer_.size()) - 1))]->raise();

    imgplayer_->setGeometry(0, 0, l.picture.width(), l.picture.height());
    progressotitolo_->resize(l.progressWidth, progressotitolo_->height());
    progressolabel_->resize(l.progressWidth, progressolabel_->height());
    barprogresso_->resize(l.progressWidth, barprogresso_->height());
}

void MainWindow::resizeEvent(QResizeEvent*) { Win_1_ReSize(); }

// --- Full-window mode ------------------------------------------------------------------------

void MainWindow::cmdschermointero_Click() {
    // The request stays set until Escape or a click on the video, so a video stream started
    // later fills the window at the next resize.
    fullWindowTag_ = kTagSet;
    Win_1_ReSize();
}

void MainWindow::leaveFullWindow() {
    if (!fullWindowRequested()) {
        return;
    }
    fullWindowTag_.clear();
    Win_1_ReSize();
}

void MainWindow::videoplayer_MouseDown(int, Qt::MouseButton, Qt::KeyboardModifiers, QPoint) { leaveFullWindow(); }

// --- Key preview -----------------------------------------------------------------------------

KeyPreview::KeyPreview(MainWindow* window) : QObject(window), window_(window) {
    QCoreApplication::instance()->installEventFilter(this);
}

KeyPreview::~KeyPreview() {
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
}

bool KeyPreview::Screen_KeyPreview(QEvent* event) {
    try {
        const auto type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) {
            return false;
        }
        const auto& key = static_cast<const QKeyEvent&>(*event);
        if (key.modifiers().testFlag(Qt::AltModifier) || key.key() == Qt::Key_Alt || key.key() == Qt::Key_F10) {
            // Accepting the override keeps shortcuts from acting on the key as well.
            event->accept();
            return true;
        }
        if (type == QEvent::KeyPress && key.key() == Qt::Key_Escape) {
            window_->leaveFullWindow();
        }
    } catch (const std::exception&) {
        // A failure here must never cost the user the keyboard.
    }
    return false;
}

bool KeyPreview::eventFilter(QObject*, QEvent* event) { return Screen_KeyPreview(event); }

// --- Messages --------------------------------------------------------------------------------

bool MainWindow::event(QEvent* event) {
    if (event->type() == AppMessageEvent::eventType()) {
        Win_1_MessageProc(static_cast<AppMessageEvent&>(*event));
        return true;
    }
    return QWidget::event(event);
}

bool MainWindow::Win_1_MessageProc(AppMessageEvent& message) {
    const auto channel = static_cast<std::uint32_t>(message.wParam());
    try {
        switch (message.message()) {
            case kMsgPlayStation:
                if (!hooks.playStation) return false;
                hooks.playStation(static_cast<int>(message.wParam()));
                return true;
            case kMsgReadTags:
                if (!hooks.readTags) return false;
                hooks.readTags(channel);
                return true;
            case kMsgShowTitle: {
                if (!hooks.showTitle) return false;
                const std::string title = HeapTextToString(message.takeHeapTextL());
                hooks.showTitle(channel, title);
                return true;
            }
            case kMsgLoadMedia:
                if (!hooks.loadMedia) return false;
                hooks.loadMedia(channel, message.takeHeapTextL());
                return true;
            case kMsgMpvWakeup:
                if (!hooks.mpvWakeup) return false;
                hooks.mpvWakeup(channel);
                return true;
            case kMsgZipFailed:
                // Both texts are the message's; the failure itself is in the log already.
                FreeHeapText(message.takeHeapTextW());
                FreeHeapText(message.takeHeapTextL());
                return true;
            case kMsgZipProgress:
                setProgressValue(static_cast<int>(message.wParam()));
                return true;
            case kMsgZipFinished:
                return true;
            default:
                return false;  // the event frees whatever heap texts it carries
        }
    } catch (const std::exception&) {
        // A failing handler ends this message only; the window goes on working.
        return true;
    }
}

// --- Close -----------------------------------------------------------------------------------

void MainWindow::Win_1_Close() {
    if (hooks.closing) hooks.closing();
    setMeterTimerEnabled(false);
    SaveSettings(Settings);
    guarded("SaveWindowPlacement", [&] { SaveWindowPlacement(*this); });
    // The wait loop sees the mark on its next pass and shuts the program down; the window
    // stays until then.
    tag_ = kTagSet;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (shuttingDown_) {
        event->accept();
        return;
    }
    Win_1_Close();
    event->ignore();
}

void MainWindow::closeForShutdown() {
    shuttingDown_ = true;
    close();
}

}  // namespace tolvaro
