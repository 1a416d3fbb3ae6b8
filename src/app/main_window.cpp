// Win_1: creation of the window and its controls, and the methods through which the rest of the
// program changes what they show.
#include "app/main_window.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>

#include "app/dozing_timer.h"
#include "app/key_preview.h"
#include "app/layout.h"
#include "app/resources.h"
#include "app/widgets.h"
#include "app/window_style.h"
#include "build_info.h"
#include "support/lang_text.h"

namespace tolvaro {
namespace {

// Set by the constructor and cleared by the destructor only while it still points at that window;
// instance() returns it, so it is null before any window exists and after it is gone.
MainWindow* theMainWindow = nullptr;

// The caption is this prefix followed by the file version from the build information.
constexpr char kCaptionPrefix[] = "TOLVARO PLAYER/";
// Fixed width of the left status panel; the right panel takes the rest of the bar.
constexpr int kStatusPanel1Width = 60;
constexpr int kProgressTitleHeight = 30;
constexpr int kProgressLabelHeight = 20;
constexpr int kProgressBarHeight = 12;
constexpr int kProgressFontSize = 11;
constexpr int kInfoFontSize = 12;
constexpr int kListFontSize = 12;
// Top of each level meter's range; setLevel clamps every value into 0..kMeterMaximum.
constexpr int kMeterMaximum = 32768;
constexpr int kMeterGap = 4;     // between the two meters
// Distances used only while createControls places the column for the first time.
constexpr int kLampGap = 2;      // meter - lamp at creation
constexpr int kVolumeGap = 6;    // lamp - volume control at creation
constexpr int kInfoGap = 10;     // between the information lines
constexpr int kInfoExtraWidth = 16;
// Heights of the four information lines lbinonda(0..3), from top to bottom; each line is followed
// by kInfoGap.
constexpr std::array<int, 4> kInfoHeights = {50, 40, 60, 100};
constexpr int kCaptionHeight = 20;
constexpr int kListHeight = 30;
// A 20-high caption and its 30-high list take 50 of this step, leaving 10 before the next caption.
constexpr int kListStep = 60;     // from one list caption to the next
constexpr int kButtonDrop = 8;    // buttons sit this much below their caption's top
constexpr int kPictureSize = 32;  // pictures on the buttons and the mute box
constexpr int kVolumeMinimum = -10000;  // top: loudest
constexpr int kVolumeMaximum = 0;       // bottom: silent
constexpr int kVolumeLargeStep = 1000;
constexpr int kVolumeSmallStep = 100;
// Timer intervals in milliseconds: the level meter every 70, the codec tick every second, the
// station restart every minute.
constexpr int kMeterInterval = 70;
constexpr int kCodecInterval = 1000;
constexpr int kRestartInterval = 60000;

const QColor kLampOff{100, 80, 100};  // 0x645064
const QColor kLampOn{255, 200, 0};    // 0x00C8FF
const QColor kStatusBarBackground{0x1d, 0x1e, 0x21};
// The two station lists differ only in colour: radio 0x4D3C11, TV 0x163E2D.
const std::array<QColor, 2> kListBackgrounds = {QColor(17, 60, 77), QColor(45, 62, 22)};
// lbinonda(0..2) white, lbinonda(3) (the title) green.
const std::array<QColor, 4> kInfoColours = {kWhite, kWhite, kWhite, kGreen};
// LangText indices of the two list captions, radio first and TV second.
constexpr std::array<int, 2> kListCaptionTexts = {1048, 1049};

// The picture is held at its normal and at double size, so Qt can take the sharper one on
// high-density screens.
QIcon iconOf(std::string_view resourceName) {
    QIcon icon;
    icon.addPixmap(ResourcePicture(resourceName, QSize(kPictureSize, kPictureSize)));
    icon.addPixmap(ResourcePicture(resourceName, QSize(2 * kPictureSize, 2 * kPictureSize)));
    return icon;
}

// Changes only the point size and keeps the rest of the widget's current font.
void setFontSize(QWidget& widget, int points) {
    QFont font = widget.font();
    font.setPointSize(points);
    widget.setFont(font);
}

QPushButton* pictureButton(QWidget* parent, const char* name, std::string_view picture, QRect geometry) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    button->setIcon(iconOf(picture));
    button->setIconSize(QSize(kPictureSize, kPictureSize));
    // TabFocus: a mouse click does not move the keyboard focus to the button, but tabbing still
    // reaches it.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// The label starts hidden; ShowProgress shows it and HideProgress hides it again.
QLabel* progressLabel(QWidget* parent, const char* name, QRect geometry, const QColor& text) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(geometry);
    // Plain text, so a title that looks like markup is shown exactly as written.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    SetBackground(*label, kBlack);
    SetTextColour(*label, text);
    setFontSize(*label, kProgressFontSize);
    label->hide();
    return label;
}

// Checks an index coming from outside against a control array's size. Anything outside 0..count-1
// throws std::out_of_range (index 2 with count 2 throws), so a wrong index fails loudly instead of
// reading past the array.
std::size_t at(int index, std::size_t count) {
    if (index < 0 || std::size_t(index) >= count) {
        throw std::out_of_range("control index " + std::to_string(index));
    }
    return std::size_t(index);
}

}  // namespace

// Order matters here. The controls exist before the timers, and the timers before the signals are
// connected. Only after that is controlsCreated_ set, the key preview installed and the window
// made the target of application messages.
MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
    // Set first, so instance() already finds the window while its controls are being created.
    theMainWindow = this;
    setObjectName(QStringLiteral("Win_1"));
    setWindowTitle(QString::fromLatin1(kCaptionPrefix) + QString::fromLatin1(build::kFileVersion));
    setWindowIcon(iconOf(res::kIcon));
    ApplyWindowColours(*this);
    // The first size is given to the client area: the right column reaches down to y 448, and a
    // window manager's title bar taken from 460 would hide the TV list on the first run.
    move(0, 0);
    resize(kInitialSize);

    // A list choice or a restart timer posts the station request instead of starting the station
    // here, so the start runs after the current event has finished.
    hooks.requestStation = [](int kind) { PostAppMessage(kMsgPlayStation, WParam(kind), 0); };

    createControls();
    createTimers();
    connectEvents();
    controlsCreated_ = true;

    keyPreview_ = new KeyPreview(this);
    // From here on application messages reach this window; the destructor sets the target back to
    // null before the window is gone.
    SetAppMessageTarget(this);
}

MainWindow::~MainWindow() {
    SetAppMessageTarget(nullptr);
    // Cleared only while it is still this window, so an entry pointing at a newer window survives.
    if (theMainWindow == this) {
        theMainWindow = nullptr;
    }
}

MainWindow* MainWindow::instance() { return theMainWindow; }

// Every control is placed relative to ones built before it. The meters come first, with the lamps
// to their right and the volume control beside the first lamp. Mute goes below the volume control,
// the info lines below the meters, the captions and lists below the info lines, and the two
// buttons beside the captions.
void MainWindow::createControls() {
    infondo_ = new QStatusBar(this);
    infondo_->setObjectName(QStringLiteral("infondo"));
    infondo_->setSizeGripEnabled(false);
    // A hairline above the bar sets it off from the picture area.
    infondo_->setStyleSheet(QStringLiteral("QStatusBar { background: %1; border-top: 1px solid #3a3d42; }"
                                           "QStatusBar::item { border: none; }")
                                .arg(kStatusBarBackground.name()));
    // The left panel has a fixed width and centred text; the right one is added below with stretch
    // 1, so it takes the rest of the bar.
    statusPanel1_ = new QLabel(infondo_);
    statusPanel1_->setFixedWidth(kStatusPanel1Width);
    statusPanel1_->setAlignment(Qt::AlignCenter);
    statusPanel2_ = new QLabel(infondo_);
    for (QLabel* panel : {statusPanel1_, statusPanel2_}) {
        panel->setTextFormat(Qt::PlainText);
        SetTextColour(*panel, QColor(0xc8, 0xcd, 0xd3));
    }
    infondo_->addWidget(statusPanel1_);
    infondo_->addWidget(statusPanel2_, 1);
    // Placed along the bottom of the client area as it is at this moment, 24 high.
    infondo_->setGeometry(0, height() - kStatusBarHeight, width(), kStatusBarHeight);

    imgplayer_ = new PictureBox(this);
    imgplayer_->setObjectName(QStringLiteral("imgplayer"));
    imgplayer_->setGeometry(0, 0, 2, 2);
    for (std::size_t i = 0; i < videoplayer_.size(); ++i) {
        auto* surface = new VideoSurface(this);
        surface->setObjectName(QStringLiteral("videoplayer%1").arg(i));
        surface->setGeometry(0, 0, 2, 2);
        // All video surfaces start hidden, so only the picture box shows at first.
        surface->hide();
        videoplayer_[i] = surface;
    }

    // The three progress controls stack downwards from the title: the title is 30 high, the label
    // 20 and the bar 12. All are as wide as the title, which is 1 at creation.
    progressotitolo_ = progressLabel(this, "progressotitolo", QRect(0, 0, 1, kProgressTitleHeight), kGreen);
    const QRect title = progressotitolo_->geometry();
    progressolabel_ = progressLabel(this, "progressolabel",
                                    QRect(title.x(), title.y() + title.height(), title.width(), kProgressLabelHeight),
                                    kWhite);
    const QRect label = progressolabel_->geometry();
    barprogresso_ = new QProgressBar(this);
    barprogresso_->setObjectName(QStringLiteral("barprogresso"));
    barprogresso_->setGeometry(label.x(), label.y() + label.height(), label.width(), kProgressBarHeight);
    // The range is in percent, the same 0..100 that setProgressValue clamps into.
    barprogresso_->setRange(0, 100);
    barprogresso_->setValue(0);
    barprogresso_->setTextVisible(false);
    barprogresso_->hide();

    for (std::size_t i = 0; i < vumeter_.size(); ++i) {
        auto* bar = new LevelBar(this);
        bar->setObjectName(QStringLiteral("vumeter%1").arg(i));
        // The first meter sits at y 4, and the second kMeterGap below it: 4 + 15 + 4 = 23.
        const int y = i == 0 ? 4 : vumeter_[0]->y() + vumeter_[0]->height() + kMeterGap;
        bar->setGeometry(0, y, kMeterWidth, kMeterHeight);
        bar->setRange(0, kMeterMaximum);
        bar->setValue(0);
        vumeter_[i] = bar;
    }
    for (std::size_t i = 0; i < lbmeter_.size(); ++i) {
        const QRect meter = vumeter_[i]->geometry();
        auto* lamp = new QLabel(this);
        lamp->setObjectName(QStringLiteral("lbmeter%1").arg(i));
        // Each lamp sits kLampGap to the right of its meter and is as high as it: x 268 + 2 = 270.
        lamp->setGeometry(meter.x() + meter.width() + kLampGap, meter.y(), kLampWidth, meter.height());
        // A lamp's state is kept only as its background colour; lampLit reads that colour back.
        SetBackground(*lamp, kLampOff);
        lbmeter_[i] = lamp;
    }

    scrvolume_ = new QScrollBar(Qt::Vertical, this);
    scrvolume_->setObjectName(QStringLiteral("scrvolume"));
    // The volume control lines up with the first lamp's top, 6 to its right: x 270 + 14 + 6 = 290,
    // y 4, 108 high.
    scrvolume_->setGeometry(lbmeter_[0]->x() + kLampWidth + kVolumeGap, lbmeter_[0]->y(), kVolumeWidth, kVolumeHeight);
    scrvolume_->setRange(kVolumeMinimum, kVolumeMaximum);
    scrvolume_->setPageStep(kVolumeLargeStep);
    scrvolume_->setSingleStep(kVolumeSmallStep);
    scrvolume_->setValue(kVolumeMinimum);

    const QRect volume = scrvolume_->geometry();
    // The mute box sits 4 below the volume control and is as wide: y 4 + 108 + 4 = 116.
    chkmute_ = pictureButton(this, "chkmute", res::kSpeakerRestricted,
                             QRect(volume.x(), volume.y() + volume.height() + 4, volume.width(), kButtonSize));
    // Checkable, so this button acts as the mute box and its checked state is what muted()
    // reports.
    chkmute_->setCheckable(true);
    chkmute_->setChecked(false);

    // The info lines start kInfoGap below the second meter: 23 + 15 + 10 = 48, then 108, 158 and
    // 228 for the next three.
    int y = vumeter_[1]->y() + vumeter_[1]->height() + kInfoGap;
    for (std::size_t i = 0; i < lbinonda_.size(); ++i) {
        auto* info = new QLabel(this);
        info->setObjectName(QStringLiteral("lbinonda%1").arg(i));
        // Each info line is 16 wider than the meter: 268 + 16 = 284.
        info->setGeometry(vumeter_[1]->x(), y, vumeter_[1]->width() + kInfoExtraWidth, kInfoHeights[i]);
        y += kInfoHeights[i] + kInfoGap;
        lbinonda_[i] = info;
    }
    for (std::size_t i = 0; i < lbinonda_.size(); ++i) {
        QLabel& info = *lbinonda_[i];
        info.setTextFormat(Qt::PlainText);
        info.setWordWrap(true);
        info.setAlignment(Qt::AlignCenter);
        setFontSize(info, kInfoFontSize);
        SetTextColour(info, kInfoColours[i]);
    }

    // The captions start below the last info line: 228 + 100 + 10 = 338 for radio and 398 for TV.
    // Each list follows 20 lower, so the TV list ends at 448.
    const QRect lastInfo = lbinonda_[3]->geometry();
    for (std::size_t i = 0; i < lbsceltastazione_.size(); ++i) {
        auto* caption = new QLabel(this);
        caption->setObjectName(QStringLiteral("lbsceltastazione%1").arg(i));
        caption->setGeometry(lastInfo.x(), lastInfo.y() + lastInfo.height() + kInfoGap + int(i) * kListStep,
                             vumeter_[0]->width() + kInfoExtraWidth, kCaptionHeight);
        caption->setTextFormat(Qt::PlainText);
        // The caption text comes from the language table, so LoadLanguage must have filled it
        // before the window is built.
        caption->setText(Text(LangText[std::size_t(kListCaptionTexts[i])]));
        SetTextColour(*caption, kWhite);
        lbsceltastazione_[i] = caption;

        auto* list = new QComboBox(this);
        list->setObjectName(QStringLiteral("cblistaemittenti%1").arg(i));
        const QRect c = caption->geometry();
        list->setGeometry(c.x(), c.y() + c.height(), c.width(), kListHeight);
        setFontSize(*list, kListFontSize);
        QPalette p = list->palette();
        // The closed list, its edit field and its background all take the list's own colour.
        for (const auto role : {QPalette::Button, QPalette::Base, QPalette::Window}) {
            p.setColor(role, kListBackgrounds[i]);
        }
        for (const auto role : {QPalette::ButtonText, QPalette::Text, QPalette::WindowText}) {
            p.setColor(role, kWhite);
        }
        list->setPalette(p);
        // The drop-down is a window of its own and inherits nothing: it gets the list's colours.
        p.setColor(QPalette::Highlight, kListBackgrounds[i].lighter(170));
        p.setColor(QPalette::HighlightedText, kWhite);
        list->view()->setPalette(p);
        list->view()->window()->setPalette(p);
        // Up to 20 stations show before the drop-down starts to scroll.
        list->setMaxVisibleItems(20);
        // Nothing is selected at first, so selectedStation gives no station until a choice is
        // made.
        list->setCurrentIndex(-1);
        cblistaemittenti_[i] = list;
    }

    const QRect radioCaption = lbsceltastazione_[0]->geometry();
    // The site button sits 6 to the right of the radio caption and kButtonDrop below its top: x 0
    // + 284 + 6 = 290, y 338 + 8 = 346.
    cmdaprisito_ = pictureButton(this, "cmdaprisito", res::kLink,
                                 QRect(radioCaption.x() + radioCaption.width() + 6, radioCaption.y() + kButtonDrop,
                                       kButtonSize, kButtonSize));
    const QRect tvCaption = lbsceltastazione_[1]->geometry();
    // The full-window button sits beside the TV caption in the same way, at y 398 + 8 = 406.
    cmdschermointero_ = pictureButton(this, "cmdschermointero", res::kFullScreen,
                                      QRect(tvCaption.x() + tvCaption.width() + 6, tvCaption.y() + kButtonDrop,
                                            kButtonSize, kButtonSize));
}

// No timer is started here except the codec timer, which its DozingTimer switches on; the meter
// and restart timers wait for their Enabled switches.
void MainWindow::createTimers() {
    myvumeter_ = new QTimer(this);
    myvumeter_->setObjectName(QStringLiteral("myvumeter"));
    myvumeter_->setInterval(kMeterInterval);
    // The default coarse timers may fire up to 5 % off; the meter and the retry keep their times.
    myvumeter_->setTimerType(Qt::PreciseTimer);
    aggiornacodecvideo_ = new QTimer(this);
    aggiornacodecvideo_->setObjectName(QStringLiteral("aggiornacodecvideo"));
    aggiornacodecvideo_->setInterval(kCodecInterval);
    // The codec timer is switched only through its DozingTimer, so the doze state and the Enabled
    // switch cannot drift apart.
    codecDoze_ = std::make_unique<DozingTimer>(*aggiornacodecvideo_);
    codecDoze_->setEnabled(true);
    // One restart timer per station kind, each with a one-minute precise interval.
    for (std::size_t i = 0; i < riavviaradio_.size(); ++i) {
        auto* timer = new QTimer(this);
        timer->setObjectName(QStringLiteral("riavviaradio%1").arg(i));
        timer->setInterval(kRestartInterval);
        timer->setTimerType(Qt::PreciseTimer);
        riavviaradio_[i] = timer;
    }
}

// Each hook is checked before it is called, so signals that arrive while a hook is unset do
// nothing.
void MainWindow::connectEvents() {
    for (std::size_t i = 0; i < cblistaemittenti_.size(); ++i) {
        // Only a choice of the user starts a station; selections made in code do not.
        connect(cblistaemittenti_[i], &QComboBox::activated, this, [this, i] { cblistaemittenti_Click(int(i)); });
        connect(riavviaradio_[i], &QTimer::timeout, this, [this, i] { riavviaradio_Timer(int(i)); });
    }
    for (std::size_t i = 0; i < videoplayer_.size(); ++i) {
        // The index is captured by value, so each surface reports its own number.
        videoplayer_[i]->onMouseDown = [this, i](Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint at) {
            videoplayer_MouseDown(int(i), button, shift, at);
        };
    }
    connect(myvumeter_, &QTimer::timeout, this, [this] {
        if (hooks.meterTick) hooks.meterTick();
    });
    connect(aggiornacodecvideo_, &QTimer::timeout, this, [this] {
        // ticked runs before the hook, so the first tick after a doze puts the interval back
        // before anything else happens.
        codecDoze_->ticked();
        if (hooks.codecTick) hooks.codecTick();
        // Without a live channel the tick writes an empty status bar: until something writes
        // there (a start shows its status first), further ticks would change nothing.
        if (statusPanel1_->text().isEmpty() && statusPanel2_->text().isEmpty()) {
            codecDoze_->doze();
        }
    });
    connect(scrvolume_, &QScrollBar::valueChanged, this, [this] {
        if (hooks.volumeScroll) hooks.volumeScroll();
    });
    // A change of the box's value counts as a click, also when the volume control clears it.
    connect(chkmute_, &QPushButton::toggled, this, [this] {
        if (hooks.muteClick) hooks.muteClick();
    });
    connect(cmdaprisito_, &QPushButton::clicked, this, [this] {
        if (hooks.openSite) hooks.openSite();
    });
    connect(cmdschermointero_, &QPushButton::clicked, this, [this] { cmdschermointero_Click(); });
}

// The list's own index, 0 for radio and 1 for TV, is passed on as the station kind; the chosen
// entry is not passed.
void MainWindow::cblistaemittenti_Click(int index) {
    if (hooks.requestStation) hooks.requestStation(index);
}

// A restart of a kind takes the same path as a user's choice in that kind's list.
void MainWindow::riavviaradio_Timer(int index) {
    if (hooks.requestStation) hooks.requestStation(index);
}

// --- Pictures and texts ------------------------------------------------------------------------

void MainWindow::showPicture(std::string_view resourceName) { imgplayer_->setPicture(resourceName); }

std::string MainWindow::pictureName() const { return imgplayer_->pictureName(); }

void MainWindow::setInfoText(int index, const std::string& text) {
    // at throws for any index outside 0..3.
    lbinonda_[at(index, lbinonda_.size())]->setText(Text(text));
}

std::string MainWindow::infoText(int index) const {
    return lbinonda_[at(index, lbinonda_.size())]->text().toStdString();
}

void MainWindow::setStatusPanels(const std::string& panel1, const std::string& panel2) {
    const QString first = Text(panel1), second = Text(panel2);
    // The new pair is compared with what is shown first: an unchanged pair returns without a
    // repaint and without waking the codec timer.
    if (first == statusPanel1_->text() && second == statusPanel2_->text()) {
        return;  // the one-second tick mostly finds what is shown already
    }
    statusPanel1_->setText(first);
    statusPanel2_->setText(second);
    // repaint, not update, so the bar is drawn at once, before this returns.
    infondo_->repaint();
    // Only a non-empty pair wakes the codec timer, because the tick dozes while both panels are
    // empty. codecDoze_ is tested because it exists only once createTimers has run.
    if (codecDoze_ && (!panel1.empty() || !panel2.empty())) {
        codecDoze_->wake();
    }
}

std::string MainWindow::statusPanel(int index) const {
    // Index 0 is the left panel and 1 the right one; any other index throws.
    return (at(index, 2) == 0 ? statusPanel1_ : statusPanel2_)->text().toStdString();
}

// The site comes from a station list: shown as the text it is, never as markup.
void MainWindow::setSiteTooltip(const std::string& site) { cmdaprisito_->setToolTip(PlainTooltip(site)); }

void MainWindow::showAndRepaint() {
    show();
    // The window is drawn at once, without waiting for the event loop.
    repaint();
}

// --- Progress display ------------------------------------------------------------------------

void MainWindow::ShowProgress(const std::string& title, const std::string& label, bool showBar) {
    progressotitolo_->setText(Text(title));
    progressotitolo_->show();
    // Each call resets the bar to 0 of 100, even when it stays hidden because showBar is false.
    barprogresso_->setMinimum(0);
    barprogresso_->setValue(0);
    barprogresso_->setMaximum(100);
    barprogresso_->setVisible(showBar);
    progressolabel_->setText(Text(label));
    progressolabel_->show();
}

// Only hides the three controls; their texts and the bar's value stay for the next ShowProgress.
void MainWindow::HideProgress() {
    progressotitolo_->hide();
    barprogresso_->hide();
    progressolabel_->hide();
}

// Out-of-range values are clamped: 130 shows as 100 and -5 as 0.
void MainWindow::setProgressValue(int percent) { barprogresso_->setValue(std::clamp(percent, 0, 100)); }

// --- Station lists ---------------------------------------------------------------------------

void MainWindow::fillStationList(int kind, const std::vector<std::pair<std::string, int>>& entries) {
    QComboBox& list = *cblistaemittenti_[at(kind, 2)];
    // Signals are blocked while the list is refilled, so clearing and adding entries report no
    // change of selection.
    const QSignalBlocker quiet(list);
    list.clear();
    for (const auto& [name, station] : entries) {
        // The station number is stored as the item's data, which selectedStation reads back.
        list.addItem(Text(name), station);
    }
    // After a fill nothing is selected, even when the list has entries.
    list.setCurrentIndex(-1);
}

bool MainWindow::selectStationByName(int kind, const std::string& name) {
    QComboBox& list = *cblistaemittenti_[at(kind, 2)];
    // The match is exact and case-sensitive. When nothing matches, the index is -1, which clears
    // the selection and returns false.
    const int index = list.findText(Text(name), Qt::MatchExactly | Qt::MatchCaseSensitive);
    list.setCurrentIndex(index);
    return index >= 0;
}

std::optional<int> MainWindow::selectedStation(int kind) const {
    const QComboBox& list = *cblistaemittenti_[at(kind, 2)];
    // No selection gives no station.
    if (list.currentIndex() < 0) {
        return std::nullopt;
    }
    bool ok = false;
    const int station = list.currentData().toInt(&ok);
    // An entry whose data is not a number also gives no station.
    return ok ? std::optional<int>(station) : std::nullopt;
}

std::string MainWindow::selectedStationText(int kind) const {
    const QComboBox& list = *cblistaemittenti_[at(kind, 2)];
    // With no selection the text is empty, whatever the combo box holds.
    return list.currentIndex() < 0 ? std::string() : list.currentText().toStdString();
}

void MainWindow::clearStationSelection(int kind) { cblistaemittenti_[at(kind, 2)]->setCurrentIndex(-1); }

void MainWindow::setStationListEnabled(int kind, bool enabled) { cblistaemittenti_[at(kind, 2)]->setEnabled(enabled); }

bool MainWindow::stationListEnabled(int kind) const { return cblistaemittenti_[at(kind, 2)]->isEnabled(); }

// --- Level meter, volume and mute ------------------------------------------------------------

void MainWindow::setLevel(int index, int value) {
    // Values are clamped into the meter's range before they are shown.
    vumeter_[at(index, 2)]->setLevel(std::clamp(value, 0, kMeterMaximum));
}

int MainWindow::level(int index) const { return vumeter_[at(index, 2)]->level(); }

void MainWindow::setLampLit(int index, bool lit) {
    QLabel& lamp = *lbmeter_[at(index, 2)];
    // The background is set only when the lit state read back from the palette differs from the
    // one asked for.
    if (lampLit(index) != lit) {
        SetBackground(lamp, lit ? kLampOn : kLampOff);
    }
}

bool MainWindow::lampLit(int index) const {
    // Lit means the lamp's Window colour is exactly kLampOn.
    return lbmeter_[at(index, 2)]->palette().color(QPalette::Window) == kLampOn;
}

int MainWindow::volumeValue() const { return scrvolume_->value(); }

bool MainWindow::muted() const { return chkmute_->isChecked(); }

// QPushButton emits toggled only on a real change, so setting a new state from code also runs the
// mute hook, while setting the same state does nothing.
void MainWindow::setMuted(bool muted) { chkmute_->setChecked(muted); }

void MainWindow::showMutePicture(bool muted) {
    // Only the picture changes; the checked state stays as it is.
    chkmute_->setIcon(iconOf(muted ? res::kSpeakerCheck : res::kSpeakerRestricted));
}

// --- Timers ----------------------------------------------------------------------------------

namespace {
// A timer's Enabled switch: switching it on starts the interval afresh.
void enable(QTimer& timer, bool enabled) {
    if (enabled) {
        // start() on a running timer restarts it, so switching on always begins a full interval.
        timer.start();
    } else {
        timer.stop();
    }
}
}  // namespace

void MainWindow::setMeterTimerEnabled(bool enabled) { enable(*myvumeter_, enabled); }
bool MainWindow::meterTimerEnabled() const { return myvumeter_->isActive(); }
void MainWindow::setCodecTimerEnabled(bool enabled) { codecDoze_->setEnabled(enabled); }
// Reads the DozingTimer's switch, not QTimer::isActive as the other getters do.
bool MainWindow::codecTimerEnabled() const { return codecDoze_->enabled(); }
void MainWindow::setRestartTimerEnabled(int kind, bool enabled) { enable(*riavviaradio_[at(kind, 2)], enabled); }
bool MainWindow::restartTimerEnabled(int kind) const { return riavviaradio_[at(kind, 2)]->isActive(); }

// --- Video surfaces --------------------------------------------------------------------------

VideoSurface* MainWindow::videoSurface(int index) const { return videoplayer_[at(index, videoplayer_.size())]; }

// videoSurface throws for an index outside the surface array.
void MainWindow::setVideoVisible(int index, bool visible) { videoSurface(index)->setVisible(visible); }

void MainWindow::hideVideoSurfaces() {
    for (VideoSurface* surface : videoplayer_) {
        surface->hide();
    }
}

// --- Painting --------------------------------------------------------------------------------

void MainWindow::paintEvent(QPaintEvent*) {
    // The background picture is stretched over the whole client area.
    QPainter painter(this);
    // The stretched picture is rebuilt only when the window's size changes, so ordinary repaints
    // reuse the cached one.
    if (backgroundCache_.size() != size()) {
        backgroundCache_ = ResourcePicture(res::kBackground, size());
    }
    // When the resource yields no picture, the plain window colour fills the client area instead.
    if (backgroundCache_.isNull()) {
        painter.fillRect(rect(), kWindowBackground);
    } else {
        painter.drawPixmap(0, 0, backgroundCache_);
    }
}

}  // namespace tolvaro
