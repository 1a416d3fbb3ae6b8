/*
 * Tests DozingTimer, which wraps a QTimer. A doze stops the ticks. A wake restarts the timer so
 * that its next tick falls on the old beat, and after that tick the timer is back on its usual
 * interval. The timeout handler calls ticked() on every tick so the wrapper knows where the beat
 * lies. A timer that is not enabled ignores doze() and wake().
 */
#include "app/dozing_timer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

namespace tolvaro {
namespace {

constexpr int kInterval = 100;

// Processes events until `done` holds or `ms` pass.
template <typename Done>
bool pumpUntil(Done done, int ms) {
    // Events are processed in slices of up to 5 ms. done() is checked once more at the end so that
    // a condition met just as time runs out still counts.
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return done();
}

TEST(DozingTimer, ADozeStopsTheTicksAndAWakeComesBackOnTheOldBeat) {
    QTimer timer;
    timer.setInterval(kInterval);
    timer.setTimerType(Qt::PreciseTimer);
    DozingTimer doze(timer);
    int ticks = 0;
    QElapsedTimer sinceTick;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        doze.ticked();
        sinceTick.start();
        if (++ticks == 1) {
            doze.doze();
        }
    });
    doze.setEnabled(true);
    ASSERT_TRUE(pumpUntil([&] { return ticks == 1; }, 2000));
    // 250 ms with a condition that is never true. An undozed timer would tick twice in this time.
    pumpUntil([] { return false; }, 2 * kInterval + kInterval / 2);
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(timer.isActive());
    EXPECT_TRUE(doze.enabled());
    EXPECT_TRUE(doze.dozing());

    // Worked example: if 250 ms have passed since the tick, the wake falls 50 ms into a beat, so
    // the restarted timer must have about 100 - 50 = 50 ms left, within 5 ms.
    const qint64 intoBeat = sinceTick.elapsed() % kInterval;
    doze.wake();
    ASSERT_TRUE(timer.isActive());
    EXPECT_NEAR(timer.remainingTime(), kInterval - intoBeat, 5);
    ASSERT_TRUE(pumpUntil([&] { return ticks == 2; }, 2000));
    // Back to its interval after the first tick on the beat.
    EXPECT_EQ(timer.interval(), kInterval);
    EXPECT_TRUE(timer.isActive());
    EXPECT_FALSE(doze.dozing());
}

TEST(DozingTimer, ADisabledTimerNeitherDozesNorWakes) {
    QTimer timer;
    timer.setInterval(kInterval);
    DozingTimer doze(timer);
    // Before setEnabled(true), wake() must not start the timer, and doze() must not mark it as
    // dozing.
    doze.wake();
    EXPECT_FALSE(timer.isActive());
    doze.doze();
    EXPECT_FALSE(doze.dozing());

    doze.setEnabled(true);
    doze.doze();
    doze.setEnabled(false);  // off ends the doze: a wake must not start it
    doze.wake();
    EXPECT_FALSE(timer.isActive());
    EXPECT_FALSE(doze.enabled());
    // Enabling the timer again starts it on its plain interval.
    doze.setEnabled(true);
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), kInterval);
}

}  // namespace
}  // namespace tolvaro
