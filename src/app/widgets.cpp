#include "app/widgets.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "app/resources.h"

namespace tolvaro {

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {}

void PictureBox::setPicture(std::string_view resourceName) {
    name_ = FindResource(resourceName).isEmpty() ? std::string() : std::string(resourceName);
    cache_ = QPixmap();
    update();
}

void PictureBox::paintEvent(QPaintEvent*) {
    if (name_.empty() || width() <= 0 || height() <= 0) {
        return;
    }
    const qreal ratio = devicePixelRatioF();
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

void LevelBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kBackColour);
    const qint64 span = qint64(maximum()) - minimum();
    if (span <= 0) {
        return;
    }
    const qint64 filled = qint64(std::max(value(), minimum()) - minimum()) * width() / span;
    painter.fillRect(QRect(0, 0, int(filled), height()), kBarColour);
}

}  // namespace tolvaro
