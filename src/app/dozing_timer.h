// A repeating timer that stops while its ticks would change nothing, and comes back on the beat it
// kept before: a tick after a doze falls where it would have fallen had the timer run on.
#pragma once

#include <QElapsedTimer>

class QTimer;

namespace tolvaro {

class DozingTimer {
public:
    // Works on `timer` (which keeps its interval and its handlers); starts nothing.
    explicit DozingTimer(QTimer& timer);

    // The timer's Enabled switch: on starts the interval afresh, off ends any doze.
    void setEnabled(bool enabled);
    bool enabled() const { return enabled_; }
    bool dozing() const { return dozing_; }

    // Call from the timer's tick: stops it until wake(). Nothing when disabled.
    void doze();
    // Ticks again, the next time on the old beat. Nothing unless dozing.
    void wake();
    // Call at every tick before anything else: a first tick after a doze puts the interval back.
    void ticked();

private:
    QTimer& timer_;
    int interval_;
    bool enabled_ = false;
    bool dozing_ = false;
    QElapsedTimer beat_;  // started at a tick of the running timer
};

}  // namespace tolvaro
