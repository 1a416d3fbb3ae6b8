/*
 * Draws the main window's self-painted controls. One is a picture box that scales one embedded
 * picture to its size. One is a black video surface that gives the engine a native window and
 * reports mouse presses. The last is a level bar that paints its own flat fill. Each keeps only
 * what it needs to repaint: the picture name and a scaled copy, nothing, or the current level.
 */
#include "app/widgets.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "app/resources.h"

namespace tolvaro {

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {}

void PictureBox::setPicture(std::string_view resourceName) {
    // An unknown name is stored as empty, so both pictureName and paintEvent treat the box as
    // clear.
    name_ = FindResource(resourceName).isEmpty() ? std::string() : std::string(resourceName);
    cache_ = QPixmap();
    update();
}

void PictureBox::paintEvent(QPaintEvent*) {
    if (name_.empty() || width() <= 0 || height() <= 0) {
        return;
    }
    const qreal ratio = devicePixelRatioF();
    // Scales to physical pixels so the picture stays sharp on high-density screens; for example, a
    // 100x50 box at ratio 2 gets a 200x100 pixmap. It is rebuilt only when that size changes, and
    // setPicture empties the cache to force a rebuild.
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (cache_.size() != pixels) {
        cache_ = ResourcePicture(name_, pixels);
        cache_.setDevicePixelRatio(ratio);
    }
    QPainter painter(this);
    painter.drawPixmap(rect(), cache_);
}

VideoSurface::VideoSurface(QWidget* parent) : QWidget(parent) {
    // The engine needs a real window of its own to draw into.
    setAttribute(Qt::WA_NativeWindow);
    // This stops the native window from forcing native windows onto its parents. Opaque painting
    // skips the background erase, because paintEvent fills the whole widget black.
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
}

void VideoSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

void VideoSurface::mousePressEvent(QMouseEvent* event) {
    if (onMouseDown) {
        onMouseDown(event->button(), event->modifiers(), event->position().toPoint());
    }
    event->accept();
}

LevelBar::LevelBar(QWidget* parent) : QProgressBar(parent) { setTextVisible(false); }

void LevelBar::setLevel(int level) {
    // The upper bound is never below the minimum, so std::clamp gets a valid range even when
    // maximum is below minimum.
    level = std::clamp(level, minimum(), std::max(minimum(), maximum()));
    if (level == level_) {
        return;
    }
    const int before = filledWidth(level_);
    level_ = level;
    if (filledWidth(level_) != before) {
        update();
    }
}

int LevelBar::filledWidth(int level) const {
    const qint64 span = qint64(maximum()) - minimum();
    if (span <= 0) {
        return 0;
    }
    // The filled width is proportional to the level and is computed in 64 bits so the product
    // cannot overflow. For example, a range of 0..100, a width of 150 and a level of 40 give
    // 40*150/100 = 60 pixels.
    return int(qint64(std::max(level, minimum()) - minimum()) * width() / span);
}

void LevelBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kBackColour);
    painter.fillRect(QRect(0, 0, filledWidth(level_), height()), kBarColour);
}

}  // namespace tolvaro
