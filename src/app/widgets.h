// The few controls of the main window that draw themselves.
#pragma once

#include <QPixmap>
#include <QProgressBar>
#include <QWidget>

#include <functional>
#include <string>
#include <string_view>

namespace tolvaro {

// A picture box: shows one embedded picture stretched to the box, or nothing.
class PictureBox : public QWidget {
public:
    explicit PictureBox(QWidget* parent);

    // Shows the named picture (see resources.h); an unknown name or "" clears the box.
    void setPicture(std::string_view resourceName);
    // The resource name shown now, as it was given; empty when the box is clear.
    const std::string& pictureName() const { return name_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string name_;
    QPixmap cache_;  // the picture at the box's current size
};

// A video surface: a plain child window with its own window id, into which the video engine
// draws. A mouse button going down on it is reported.
class VideoSurface : public QWidget {
public:
    explicit VideoSurface(QWidget* parent);

    std::function<void(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint at)> onMouseDown;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

// A level bar: a progress bar drawn the classic flat way, green on black, whatever style the
// toolkit uses, so the level reads the same on every desktop.
// A level bar of the meter. It keeps its own level instead of the progress bar's value: that one
// repaints at once on every change (a paint and a round trip to the display, per bar and meter
// tick). A new level asks for a queued update, and only when the filled part moves by a pixel, so
// both bars and the lamps of one tick are painted together.
class LevelBar : public QProgressBar {
public:
    explicit LevelBar(QWidget* parent);

    inline static const QColor kBarColour{0, 255, 0};
    inline static const QColor kBackColour{0, 0, 0};

    void setLevel(int level);  // clamped to the bar's range
    int level() const { return level_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int filledWidth(int level) const;

    int level_ = 0;
};

}  // namespace tolvaro
