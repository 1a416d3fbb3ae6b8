/*
 * Lets a repeating QTimer pause (doze) and resume on its original beat. beat_ marks each tick, and
 * wake fires the first shot after only the rest of the period.
 */
#include "app/dozing_timer.h"

#include <QTimer>

namespace tolvaro {

DozingTimer::DozingTimer(QTimer& timer) : timer_(timer), interval_(timer.interval()) {}

void DozingTimer::setEnabled(bool enabled) {
    enabled_ = enabled;
    dozing_ = false;
    timer_.setInterval(interval_);
    if (enabled) {
        timer_.start();
        beat_.start();
    } else {
        timer_.stop();
    }
}

void DozingTimer::doze() {
    if (!enabled_ || dozing_) {
        return;
    }
    dozing_ = true;
    timer_.stop();
}

void DozingTimer::wake() {
    if (!dozing_) {
        return;
    }
    dozing_ = false;
    // Example: with a 1000 ms interval and 2300 ms since the last tick, 300 ms into the beat gives
    // a shot in 700 ms.
    const qint64 intoBeat = beat_.elapsed() % interval_;
    timer_.start(static_cast<int>(interval_ - intoBeat));
}

void DozingTimer::ticked() {
    if (timer_.interval() != interval_) {
        timer_.setInterval(interval_);  // restarts the interval from this tick
    }
    beat_.start();
}

}  // namespace tolvaro
