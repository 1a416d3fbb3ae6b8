// A minimal command-line player on the audio engine, for benchmarks:
//     engine_play URL [SECONDS]
// Opens the stream, plays it at full volume until SECONDS have passed (or forever) and prints
// how long the open took.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "engine/engine.h"

int main(int argc, char** argv) {
    using namespace tolvaro::engine;
    if (argc < 2) {
        std::fprintf(stderr, "usage: engine_play URL [SECONDS]\n");
        return 2;
    }
    const double seconds = argc > 2 ? std::atof(argv[2]) : 0.0;
    if (!init(-1, 48000)) {
        std::fprintf(stderr, "engine_play: no audio output (error %d)\n", errorGetCode());
        return 1;
    }
    setConfig(kConfigNetTimeout, 10000);
    setConfig(kConfigNetPlaylist, 2);
    const auto start = std::chrono::steady_clock::now();
    const Channel channel = streamCreateURL(argv[1], kStreamAutoFree | kSampleFloat);
    const double opened = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (channel == 0 || !channelPlay(channel, false)) {
        std::fprintf(stderr, "engine_play: cannot play %s (error %d)\n", argv[1], errorGetCode());
        free();
        return 1;
    }
    std::fprintf(stderr, "engine_play: opened in %.3f s\n", opened);
    const auto end = start + std::chrono::duration<double>(seconds);
    while ((seconds <= 0.0 || std::chrono::steady_clock::now() < end) && channelGetDevice(channel) >= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    free();
    return 0;
}
