/*
 * Drives a real MainWindow through its accessors and its hooks. Each test gets a fresh window from
 * the fixture and swaps hook callbacks for lambdas that record calls. It then applies resizes,
 * clicks, key events, timers and posted messages, and pumps the Qt event loop with processUntil
 * wherever the window defers work. The checks cover geometry pinned to the right edge, full-window
 * video, messages posted from a worker thread and delivered in order on the GUI thread, the level
 * bar's repaint rule, the codec timer going idle, tooltip text, and a close that saves settings
 * but keeps the window open.
 */
#include "app/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextDocument>
#include <QTimer>

#include <atomic>
#include <map>
#include <thread>

#include "app/settings.h"
#include "app/widgets.h"
#include "build_info.h"
#include "support/heap_text.h"
#include "support/lang_text.h"
#include "testing.h"

namespace tolvaro {
namespace {

class MainWindowTest : public ::testing::Test {
protected:
    // The two texts are stored before the window is built, so the station-list labels created with
    // it show them, as the initial-state test expects.
    MainWindowTest() {
        LangText[1048] = "Radio stations";
        LangText[1049] = "TV channels";
        window = std::make_unique<MainWindow>();
    }

    // Throws instead of returning null, so a renamed control fails the test with its name rather
    // than crashing on a dereference.
    QWidget& control(const char* name) {
        auto* widget = window->findChild<QWidget*>(QString::fromLatin1(name));
        if (widget == nullptr) {
            throw std::runtime_error(std::string("no control ") + name);
        }
        return *widget;
    }

    // Lets posted events and zero-time timers run.
    static void processUntil(const std::function<bool()>& done, int milliseconds = 2000) {
        // Pumps events in slices of at most 10 ms until done() holds or the limit passes. It never
        // fails by itself, so callers check the outcome afterwards; a short limit is passed where
        // the expected outcome is that nothing happens.
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < milliseconds) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }

    std::unique_ptr<MainWindow> window;
};

// These are the rectangles before any resize: the column controls still sit at x 0 and get their x
// only from Win_1_ReSize, as the resize test shows.
TEST_F(MainWindowTest, ControlsAreCreatedWhereTheirNeighboursPutThem) {
    const std::map<std::string, QRect> expected = {
        {"imgplayer", {0, 0, 2, 2}},
        {"videoplayer0", {0, 0, 2, 2}},         {"videoplayer2", {0, 0, 2, 2}},
        {"progressotitolo", {0, 0, 1, 30}},     {"progressolabel", {0, 30, 1, 20}},
        {"barprogresso", {0, 50, 1, 12}},
        {"vumeter0", {0, 4, 268, 15}},          {"vumeter1", {0, 23, 268, 15}},
        {"lbmeter0", {270, 4, 14, 15}},         {"lbmeter1", {270, 23, 14, 15}},
        {"scrvolume", {290, 4, 40, 108}},       {"chkmute", {290, 116, 40, 40}},
        {"lbinonda0", {0, 48, 284, 50}},        {"lbinonda1", {0, 108, 284, 40}},
        {"lbinonda2", {0, 158, 284, 60}},       {"lbinonda3", {0, 228, 284, 100}},
        {"lbsceltastazione0", {0, 338, 284, 20}}, {"cblistaemittenti0", {0, 358, 284, 30}},
        {"lbsceltastazione1", {0, 398, 284, 20}}, {"cblistaemittenti1", {0, 418, 284, 30}},
        {"cmdaprisito", {290, 346, 40, 40}},    {"cmdschermointero", {290, 406, 40, 40}},
    };
    for (const auto& [name, rect] : expected) {
        EXPECT_EQ(control(name.c_str()).geometry(), rect) << name;
    }
    // The window starts at the smallest outer size EnforcedOuterSize allows.
    EXPECT_EQ(window->size(), QSize(720, 460));
}

TEST_F(MainWindowTest, InitialStateTextsAndColours) {
    EXPECT_EQ(window->windowTitle().toStdString(), std::string("TOLVARO PLAYER/") + build::kFileVersion);
    EXPECT_TRUE(window->tag().isEmpty());
    EXPECT_EQ(window->lbsceltastazione(0)->text(), QStringLiteral("Radio stations"));
    EXPECT_EQ(window->lbsceltastazione(1)->text(), QStringLiteral("TV channels"));

    // All three video surfaces start hidden and the picture is shown, so nothing plays until a
    // stream makes a surface visible.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(window->videoSurface(i)->isHidden()) << i;
    EXPECT_FALSE(window->imgplayer()->isHidden());
    EXPECT_TRUE(window->pictureName().empty());
    for (QWidget* w : {static_cast<QWidget*>(window->progressotitolo()), static_cast<QWidget*>(window->progressolabel()),
                       static_cast<QWidget*>(window->barprogresso())}) {
        EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
    }
    EXPECT_EQ(window->progressotitolo()->palette().color(QPalette::Window), QColor(0, 0, 0));
    EXPECT_EQ(window->progressotitolo()->palette().color(QPalette::WindowText), QColor(0, 255, 0));
    EXPECT_EQ(window->progressolabel()->palette().color(QPalette::WindowText), QColor(255, 255, 255));

    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(window->vumeter(i)->minimum(), 0);
        EXPECT_EQ(window->vumeter(i)->maximum(), 32768);
        EXPECT_EQ(window->level(i), 0);
        EXPECT_FALSE(window->lampLit(i));
        EXPECT_EQ(window->lbmeter(i)->palette().color(QPalette::Window), QColor(100, 80, 100));
        EXPECT_EQ(window->cblistaemittenti(i)->count(), 0);
        EXPECT_FALSE(window->selectedStation(i));
        EXPECT_TRUE(window->stationListEnabled(i));
    }
    // The lists differ only in their colours: radio 0x4D3C11, TV 0x163E2D.
    EXPECT_EQ(window->cblistaemittenti(0)->palette().color(QPalette::Button), QColor(17, 60, 77));
    EXPECT_EQ(window->cblistaemittenti(1)->palette().color(QPalette::Button), QColor(45, 62, 22));
    EXPECT_EQ(window->cblistaemittenti(0)->palette().color(QPalette::ButtonText), QColor(255, 255, 255));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(window->lbinonda(i)->palette().color(QPalette::WindowText),
                  i == 3 ? QColor(0, 255, 0) : QColor(255, 255, 255)) << i;
        EXPECT_TRUE(window->infoText(i).empty());
        EXPECT_EQ(window->lbinonda(i)->font().pointSize(), 12);
    }

    // Volume runs from -10000 up to 0, and the window starts at the bottom of that range.
    EXPECT_EQ(window->scrvolume()->minimum(), -10000);
    EXPECT_EQ(window->scrvolume()->maximum(), 0);
    EXPECT_EQ(window->scrvolume()->pageStep(), 1000);
    EXPECT_EQ(window->volumeValue(), -10000);
    EXPECT_FALSE(window->muted());

    EXPECT_FALSE(window->meterTimerEnabled());
    // 70 ms gives the roughly 14 ticks a second the level-bar test relies on (1000 / 70 is about
    // 14.3).
    EXPECT_EQ(window->myvumeter()->interval(), 70);
    // Coarse timers may fire up to 5 % off: the meter and the retry keep their milliseconds.
    EXPECT_EQ(window->myvumeter()->timerType(), Qt::PreciseTimer);
    // Unlike the meter, the codec timer is enabled from the start.
    EXPECT_TRUE(window->codecTimerEnabled());
    EXPECT_EQ(window->aggiornacodecvideo()->interval(), 1000);
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(window->restartTimerEnabled(i));
        EXPECT_EQ(window->riavviaradio(i)->interval(), 60000);
        EXPECT_EQ(window->riavviaradio(i)->timerType(), Qt::PreciseTimer);
    }
    EXPECT_TRUE(window->statusPanel(0).empty());
    EXPECT_TRUE(window->statusPanel(1).empty());
    // Exactly two labels must sit in the status bar, because statusPanel(0) and statusPanel(1)
    // address them by position.
    const auto panels = window->infondo()->findChildren<QLabel*>();
    ASSERT_EQ(panels.size(), 2);
    EXPECT_EQ(panels[0]->maximumWidth(), 60);  // panel 1 fixed, panel 2 takes the rest
}

TEST_F(MainWindowTest, ResizePinsTheColumnRightAndSizesThePictureArea) {
    // The window is not shown here, so the handler is called directly after resize. At 1000 x 500
    // the volume and buttons land at 1000 - 46 = 954, the lamps at 1000 - 64 = 936 and the column
    // at 1000 - 336 = 664.
    window->resize(1000, 500);
    window->Win_1_ReSize();
    for (const char* name : {"scrvolume", "chkmute", "cmdaprisito", "cmdschermointero"}) {
        EXPECT_EQ(control(name).x(), 954) << name;
    }
    for (const char* name : {"lbmeter0", "lbmeter1"}) EXPECT_EQ(control(name).x(), 936) << name;
    for (const char* name : {"vumeter0", "vumeter1", "lbinonda0", "lbinonda3", "lbsceltastazione1", "cblistaemittenti0",
                             "cblistaemittenti1"}) {
        EXPECT_EQ(control(name).x(), 664) << name;
    }
    // Only x changes in the column.
    EXPECT_EQ(control("cblistaemittenti1").geometry(), QRect(664, 418, 284, 30));
    // The video area is 664 - 6 = 658 wide and 500 - 24 = 476 high. The picture is therefore
    // square on the height, 476, and the 24-pixel status bar sits at y 476.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(window->videoSurface(i)->geometry(), QRect(0, 0, 658, 476)) << i;
    EXPECT_EQ(window->imgplayer()->geometry(), QRect(0, 0, 476, 476));
    EXPECT_EQ(window->progressotitolo()->geometry(), QRect(0, 0, 476, 30));
    EXPECT_EQ(window->progressolabel()->geometry(), QRect(0, 30, 476, 20));
    EXPECT_EQ(window->barprogresso()->geometry(), QRect(0, 50, 476, 12));
    EXPECT_EQ(window->infondo()->geometry(), QRect(0, 476, 1000, 24));
}

TEST_F(MainWindowTest, ResizeEnforcesTheMinimumOuterSize) {
    struct Case {
        QSize set;
        QSize result;
    };
    // 700 wide is raised to 720, 430 high to 460, and 450 high is kept.
    for (const Case& c : {Case{{700, 500}, {720, 500}}, Case{{800, 450}, {800, 450}}, Case{{800, 430}, {800, 460}}}) {
        window->resize(c.set);
        window->Win_1_ReSize();
        EXPECT_EQ(window->size(), c.result) << c.set.width() << " x " << c.set.height();
    }
}

TEST_F(MainWindowTest, FullWindowOnlyForALiveVideoStreamAndLeftByEscapeOrAClick) {
    VideoState video;
    // The lambda captures video by reference, so each later assignment changes what the window
    // sees the next time it asks.
    window->hooks.videoState = [&] { return video; };
    window->resize(1000, 500);
    window->show();
    window->Win_1_ReSize();
    const QSize normal(658, 476);
    QWidget& surface = *window->videoSurface(1);

    // The click only records the request. Sizes change once a Win_1_ReSize finds a live stream, as
    // the next step shows.
    window->cmdschermointero()->click();  // a radio station plays: nothing visible changes
    EXPECT_TRUE(window->fullWindowRequested());
    EXPECT_EQ(surface.size(), normal);

    video = {true, 1, 0};  // a TV stream starts later; the next resize fills the window
    window->Win_1_ReSize();
    EXPECT_EQ(surface.size(), QSize(1000, 500));
    window->setVideoVisible(1, true);
    // (995, 495) lies in the band the status bar takes in the normal layout, so finding the
    // surface there proves the full-window video is stacked over it.
    EXPECT_EQ(window->childAt(995, 495), &surface);  // above the status bar

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Escape is sent to a combo box rather than the window, so it must leave full window whichever
    // child receives the key.
    QApplication::sendEvent(window->cblistaemittenti(0), &escape);
    EXPECT_FALSE(window->fullWindowRequested());
    EXPECT_EQ(surface.size(), normal);

    window->cmdschermointero()->click();
    EXPECT_EQ(surface.size(), QSize(1000, 500));
    // A right-button press on the surface is enough to leave full window as well.
    window->videoplayer_MouseDown(1, Qt::RightButton, Qt::NoModifier, QPoint(3, 3));
    EXPECT_FALSE(window->fullWindowRequested());
    EXPECT_EQ(surface.size(), normal);

    video = {true, 0, 1};  // a video file never fills the window
    window->cmdschermointero()->click();
    EXPECT_EQ(window->videoSurface(0)->size(), normal);
}

// Counts the key presses that reach it.
class KeyProbe : public QWidget {
public:
    int presses = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++presses; }
};

// The filter is application-wide: a separate widget shows that Alt combinations and F10, with or
// without Shift, are swallowed, while Escape and Ctrl keys pass. After window.reset() F10 arrives
// again, so the filter lives only as long as MainWindow.
TEST_F(MainWindowTest, NoAltKeyAndNoF10ReachesAnyWindow) {
    KeyProbe probe;  // a window of its own: the preview covers the whole application
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool delivered;
    };
    const Case cases[] = {
        {Qt::Key_A, Qt::NoModifier, true},   {Qt::Key_A, Qt::AltModifier, false},
        {Qt::Key_F4, Qt::AltModifier, false}, {Qt::Key_Alt, Qt::AltModifier, false},
        {Qt::Key_F10, Qt::NoModifier, false}, {Qt::Key_F10, Qt::ShiftModifier, false},
        {Qt::Key_Escape, Qt::NoModifier, true}, {Qt::Key_X, Qt::ControlModifier, true},
    };
    for (const Case& c : cases) {
        probe.presses = 0;
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
        QApplication::sendEvent(&probe, &press);
        EXPECT_EQ(probe.presses, c.delivered ? 1 : 0) << std::hex << c.key << " " << c.modifiers.toInt();
    }
    window.reset();  // without the main window the preview is gone as well
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F10, Qt::NoModifier);
    probe.presses = 0;
    QApplication::sendEvent(&probe, &press);
    EXPECT_EQ(probe.presses, 1);
}

TEST_F(MainWindowTest, MessagesReachTheirHandlersOnTheGuiThread) {
    std::vector<std::string> calls;
    const std::thread::id gui = std::this_thread::get_id();
    bool onGuiThread = true;
    // Each handler records its call and whether it ran on the thread that created the window.
    const auto note = [&](std::string call) {
        onGuiThread = onGuiThread && std::this_thread::get_id() == gui;
        calls.push_back(std::move(call));
    };
    window->hooks.playStation = [&](int kind) { note("play " + std::to_string(kind)); };
    window->hooks.readTags = [&](std::uint32_t ch) { note("tags " + std::to_string(ch)); };
    window->hooks.showTitle = [&](std::uint32_t ch, const std::string& t) { note("title " + std::to_string(ch) + " " + t); };
    window->hooks.loadMedia = [&](std::uint32_t ch, char* path) {
        note("media " + std::to_string(ch) + " " + HeapTextToString(path));
    };

    // Every message is posted from another thread, and the thread is joined before any event is
    // processed, so all six are already queued in order.
    std::thread worker([] {
        PostAppMessage(kMsgPlayStation, 1, 0);
        PostAppMessage(kMsgReadTags, 77, 0);
        PostAppMessage(kMsgShowTitle, 77, HeapTextParam(TextToHeap("Artist - Song")));
        PostAppMessage(kMsgLoadMedia, 78, HeapTextParam(TextToHeap("/cache/123456.jpg")));
        // This message has no hook set here, so it must add no call.
        PostAppMessage(kMsgZipFailed, WParam(TextToHeap("ChilkatZip")), HeapTextParam(TextToHeap("bad.zip")));
        PostAppMessage(kMsgMpvWakeup, 5, 0);  // no handler: ignored
    });
    worker.join();
    // After the four expected calls, one more processEvents gives the last two messages a chance
    // to add an unexpected call before the comparison.
    processUntil([&] { return calls.size() >= 4; });
    QApplication::processEvents();

    const std::vector<std::string> expected = {"play 1", "tags 77", "title 77 Artist - Song", "media 78 /cache/123456.jpg"};
    EXPECT_EQ(calls, expected);
    EXPECT_TRUE(onGuiThread);
}

// The first handler throws. The second message must still be handled, so an exception ends only
// the message whose handler threw, not the loop that dispatches them.
TEST_F(MainWindowTest, AFailingHandlerEndsOnlyItsOwnMessage) {
    int played = 0;
    window->hooks.playStation = [&](int kind) {
        if (kind == 0) throw std::runtime_error("handler failed");
        ++played;
    };
    PostAppMessage(kMsgPlayStation, 0, 0);
    PostAppMessage(kMsgPlayStation, 1, 0);
    processUntil([&] { return played == 1; });
    EXPECT_EQ(played, 1);
}

TEST_F(MainWindowTest, OnlyTheUsersChoiceInAListRequestsAStation) {
    std::vector<int> requests;
    window->hooks.requestStation = [&](int kind) { requests.push_back(kind); };
    // Entries are text and id pairs. "Sport" and "sport" carry different ids, so a name lookup
    // must match case exactly.
    window->fillStationList(1, {{"News 24", 0}, {"Sport", 3}, {"sport", 4}});
    EXPECT_FALSE(window->selectedStation(1));
    EXPECT_TRUE(window->selectStationByName(1, "sport"));
    EXPECT_EQ(window->selectedStation(1), 4);
    EXPECT_EQ(window->selectedStationText(1), "sport");
    // A miss returns false and also drops the earlier selection.
    EXPECT_FALSE(window->selectStationByName(1, "Sport "));  // exact text only
    EXPECT_FALSE(window->selectedStation(1));
    window->clearStationSelection(1);
    // Filling, selecting by name and clearing change the list from code and request nothing.
    EXPECT_TRUE(requests.empty());

    // Only the activated signal, which the toolkit emits for a user's choice, requests a station.
    // The value passed is the list number, as the restart of list 0 below shows with 0.
    emit window->cblistaemittenti(1)->activated(1);
    EXPECT_EQ(requests, std::vector<int>{1});

    // The 60 s restart interval is cut to 1 ms so it fires within processUntil. It is disabled
    // afterwards so it does not keep adding requests.
    window->riavviaradio(0)->setInterval(1);
    window->setRestartTimerEnabled(0, true);
    processUntil([&] { return requests.size() == 2; });
    window->setRestartTimerEnabled(0, false);
    EXPECT_EQ(requests, (std::vector<int>{1, 0}));
}

// With no requestStation hook, the default posts kMsgPlayStation instead of calling playStation
// during the signal.
TEST_F(MainWindowTest, ListRequestPostsThePlayStationMessageByDefault) {
    std::vector<int> played;
    window->hooks.playStation = [&](int kind) { played.push_back(kind); };
    window->fillStationList(0, {{"Tolvaro Radio", 0}});
    emit window->cblistaemittenti(0)->activated(0);
    EXPECT_TRUE(played.empty());  // posted, not called: the start runs after the click's event
    processUntil([&] { return !played.empty(); });
    EXPECT_EQ(played, std::vector<int>{0});
}

// The meter ticks 14 times a second: a bar is painted again only when its filled part moves by a
// pixel (268 pixels for 0..32768, about 122 per pixel), and then shows the new level.
TEST_F(MainWindowTest, LevelBarPaintsOnlyWhenItsFilledPartMoves) {
    struct Step {
        int level;
        bool paints;
        int filledPixels;
    };
    // Filled pixels are the level times 268 over 32768, rounded down: 16384 gives 134, 16400 gives
    // 134.13 and so stays at 134, and 16600 gives 135.77, so 135.
    const Step steps[] = {
        {16384, true, 134},  // half
        {16400, false, 134},  // within the same pixel
        {16384, false, 134},
        {16600, true, 135},
        {40000, true, 268},  // clamped to full
        {32768, false, 268},
        {0, true, 0},
    };
    // Counts paint events without consuming them, since the filter returns false.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    window->show();
    LevelBar& bar = *window->vumeter(0);
    // Waits until the bar is visible and flushes pending events so the paint from showing the
    // window is not counted.
    processUntil([&] { return bar.isVisible(); });
    QApplication::processEvents();
    bar.installEventFilter(&counter);
    for (const Step& step : steps) {
        counter.paints = 0;
        window->setLevel(0, step.level);
        EXPECT_EQ(counter.paints, 0) << step.level << ": painted at once instead of with the next update";
        // A paint is given 2 s when one is expected; only 100 ms is spent confirming that none
        // comes.
        processUntil([&] { return counter.paints > 0; }, step.paints ? 2000 : 100);
        EXPECT_EQ(counter.paints > 0, step.paints) << step.level;
        const QImage image = bar.grab().toImage();
        int filled = 0;
        // Walks the middle row from the left while pixels have the bar colour, giving the filled
        // width in pixels.
        while (filled < image.width() && image.pixelColor(filled, image.height() / 2) == LevelBar::kBarColour) {
            ++filled;
        }
        EXPECT_EQ(filled, step.filledPixels) << step.level;
    }
}

TEST_F(MainWindowTest, MeterLampsMuteAndProgress) {
    window->setLevel(0, 32000);
    window->setLevel(1, 40000);
    EXPECT_EQ(window->level(0), 32000);
    // A level above 32768 is clamped to the bar's maximum.
    EXPECT_EQ(window->level(1), 32768);
    window->setLampLit(0, true);
    EXPECT_EQ(window->lbmeter(0)->palette().color(QPalette::Window), QColor(255, 200, 0));
    window->setLampLit(0, false);
    EXPECT_EQ(window->lbmeter(0)->palette().color(QPalette::Window), QColor(100, 80, 100));

    int muteClicks = 0;
    window->hooks.muteClick = [&] { ++muteClicks; };
    window->chkmute()->click();
    EXPECT_TRUE(window->muted());
    window->setMuted(false);  // a change in code counts as a click too
    // Both the click and setMuted reach the muteClick hook.
    EXPECT_EQ(muteClicks, 2);

    // The "\r\n" in the text becomes "\n" in the label, and passing true shows the bar at value 0.
    window->ShowProgress("Connecting", "Tolvaro Radio\r\nplease wait", true);
    EXPECT_FALSE(window->progressotitolo()->isHidden());
    EXPECT_FALSE(window->barprogresso()->isHidden());
    EXPECT_EQ(window->progressolabel()->text(), QStringLiteral("Tolvaro Radio\nplease wait"));
    EXPECT_EQ(window->barprogresso()->value(), 0);
    window->setProgressValue(40);
    // Passing false hides the bar and still resets it to 0, even after setProgressValue(40).
    window->ShowProgress("Again", "", false);
    EXPECT_EQ(window->barprogresso()->value(), 0);
    EXPECT_TRUE(window->barprogresso()->isHidden());
    window->HideProgress();
    EXPECT_TRUE(window->progressotitolo()->isHidden());
    EXPECT_TRUE(window->progressolabel()->isHidden());
}

// Without a live channel the codec tick only clears the status bar; once it is clear the tick
// rests, and a status written meanwhile (a start's first step) is cleared on the tick's beat.
TEST_F(MainWindowTest, TheCodecTickRestsOnAClearStatusBarAndAStatusWakesIt) {
    int ticks = 0;
    // The hook clears both panels, as a tick without a live channel would.
    window->hooks.codecTick = [&] {
        ++ticks;
        window->setStatusPanels("", "");
    };
    window->setStatusPanels("", "Connecting");
    // 3000 ms leaves room over the 1000 ms interval.
    processUntil([&] { return ticks == 1; }, 3000);
    ASSERT_EQ(ticks, 1);
    // The timer stops after a tick that leaves the bar clear, yet codecTimerEnabled stays true, so
    // resting differs from being disabled.
    EXPECT_FALSE(window->aggiornacodecvideo()->isActive());
    EXPECT_TRUE(window->codecTimerEnabled());

    window->setStatusPanels("", "Connecting");
    EXPECT_TRUE(window->aggiornacodecvideo()->isActive());
    // On the old beat: at most one interval away (a coarse timer may move by 5%).
    EXPECT_LE(window->aggiornacodecvideo()->remainingTime(), 1050);
    processUntil([&] { return ticks == 2; }, 3000);
    EXPECT_EQ(ticks, 2);
    // The second tick clears the status written meanwhile, and the interval is still 1000.
    EXPECT_TRUE(window->statusPanel(1).empty());
    EXPECT_EQ(window->aggiornacodecvideo()->interval(), 1000);
}

// What the toolkit shows for a tooltip: markup when the text looks like markup, else the text.
std::string shownTooltip(const QString& tip) {
    QTextDocument shown;
    if (Qt::mightBeRichText(tip)) {
        shown.setHtml(tip);
    } else {
        shown.setPlainText(tip);
    }
    return shown.toPlainText().toStdString();
}

TEST_F(MainWindowTest, TheSiteTooltipShowsTheSiteAsItStands) {
    const std::string sites[] = {
        "http://radio.example/",
        "<h1>Big</h1>",
        "<img src=\"http://127.0.0.1:1/x.png\">http://radio.example/",
        "http://radio.example/?a=1&b=<b>2</b>",
        "Caf\xC3\xA9 &amp; Bar",
    };
    // Each site, markup-like ones included, must come out of that rendering exactly as written, so
    // a heading, an image tag or an entity such as &amp; must show its literal characters.
    for (const std::string& site : sites) {
        window->setSiteTooltip(site);
        EXPECT_EQ(shownTooltip(window->cmdaprisito()->toolTip()), site);
    }
    // An empty site clears the tooltip.
    window->setSiteTooltip("");
    EXPECT_TRUE(window->cmdaprisito()->toolTip().isEmpty());
}

TEST_F(MainWindowTest, CloseSavesMarksTheTagAndKeepsTheWindowOpen) {
    bool closing = false;
    window->hooks.closing = [&] { closing = true; };
    window->show();
    window->setMeterTimerEnabled(true);
    // The settings file is removed first, so a successful LoadSettings afterwards proves that
    // closing wrote it.
    SetLastStation(Settings, "Tolvaro TV", 1);
    std::filesystem::create_directories(SettingsFilePath().parent_path());
    std::filesystem::remove(SettingsFilePath());

    // close() returns false because the close is refused. The closing hook still runs, the meter
    // timer stops and closeRequested is set.
    EXPECT_FALSE(window->close());

    EXPECT_TRUE(closing);
    EXPECT_FALSE(window->meterTimerEnabled());
    EXPECT_TRUE(window->closeRequested());
    EXPECT_TRUE(window->isVisible());
    SettingsRecord saved;
    ASSERT_TRUE(LoadSettings(saved));
    EXPECT_EQ(LastStationNameText(saved), "Tolvaro TV");
    EXPECT_EQ(saved.LastStationKind, 1);

    // Only closeForShutdown actually hides the window.
    window->closeForShutdown();
    EXPECT_FALSE(window->isVisible());
}

}  // namespace
}  // namespace tolvaro
