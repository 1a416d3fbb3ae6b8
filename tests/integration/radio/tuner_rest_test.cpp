// The tuner noise rests (its channel paused, so nothing decodes it) once it is silent. Its fades
// are counted in sound played, which can end after the check that follows a fade-out: the rest
// must come then, not never. Played into SDL's disk driver.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdlib>

#include "engine/engine.h"
#include "radio/playback.h"
#include "testing.h"

namespace tolvaro {
namespace {

bool eventsUntil(const std::function<bool()>& done, int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

TEST(TunerRest, TheTunerRestsOnlyWhenSilentAndOnceItsFadeHasEnded) {
    struct Case {
        const char* name;
        float volume;      // before the check
        float slideTo;     // < 0: no slide running at the check
        bool rests;
    };
    const Case cases[] = {
        {"silent", 0.0f, -1.0f, true},
        {"audible", 0.3f, -1.0f, false},
        {"fade-out still running at the check", 0.3f, 0.0f, true},
        {"fade-in running at the check", 0.0f, 0.3f, false},
    };
    int argc = 0;
    QCoreApplication application(argc, nullptr);
    testing::TempDir dir;
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (dir.path() / "out.raw").c_str(), 1);
    ASSERT_TRUE(engine::init(-1, 48000));
    for (const Case& c : cases) {
        TunerChannel = engine::streamCreatePush(48000, 2, 0);
        ASSERT_NE(TunerChannel, 0u);
        engine::channelSetAttribute(TunerChannel, engine::kAttribVolume, c.volume);
        ASSERT_TRUE(engine::channelPlay(TunerChannel, false));
        if (c.slideTo >= 0.0f) {
            ASSERT_TRUE(engine::channelSlideAttribute(TunerChannel, engine::kAttribVolume, c.slideTo, 400));
            ASSERT_TRUE(engine::channelIsSliding(TunerChannel, engine::kAttribVolume));
        }
        RestTunerIfSilent();
        const auto resting = [] { return engine::channelIsActive(TunerChannel) == engine::kPaused; };
        EXPECT_EQ(eventsUntil(resting, 1500), c.rests) << c.name;
        EXPECT_FALSE(engine::channelIsSliding(TunerChannel, engine::kAttribVolume)) << c.name;
        engine::streamFree(TunerChannel);
    }
    TunerChannel = 0;
    engine::free();
}

}  // namespace
}  // namespace tolvaro
