// The pure texts of the stream information: play time, codec name, stream description.
#include "radio/stream_info.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "support/guarded.h"

namespace tolvaro {

namespace {

// Zero-padded to at least two digits; larger values print whole, so 100 hours give "100".
std::string twoDigits(long long value) {
    char text[32];
    std::snprintf(text, sizeof text, "%02lld", value);
    return text;
}

}  // namespace

std::string FirstCharacters(const std::string& text, std::size_t limit) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A UTF-8 character begins at every byte that is not a continuation byte.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            // This is checked before counting, so the cut lands on the first byte of character
            // limit+1: "héllo" with limit 2 returns its first 3 bytes, "hé"; limit 0 gives empty
            // text.
            if (characters == limit) {
                return text.substr(0, i);
            }
            ++characters;
        }
    }
    // Text with no more than limit characters comes back whole.
    return text;
}

std::string sectotime(float seconds) {
    return guardedPlain("sectotime", [&]() -> std::string {
        // The thrown error is left to guardedPlain, which, as the header states, logs it and
        // yields empty text.
        if (!std::isfinite(seconds)) {
            throw std::overflow_error("Overflow");
        }
        double s = seconds < 0 ? 0.0 : static_cast<double>(seconds);
        long long hours = 0;
        // Example: 3725.5 seconds give 1 hour with 125.5 left, then 2 minutes with 5.5 left, then
        // 5 seconds: "01:02:05"; fractions are truncated.
        if (s >= 3600) {
            hours = static_cast<long long>(s / 3600);
            s -= static_cast<double>(hours) * 3600;
        }
        auto minutes = static_cast<long long>(s / 60);
        s -= static_cast<double>(minutes) * 60;
        auto secs = static_cast<long long>(s);
        // Rounding of the subtractions can leave 60 seconds or minutes: carry them over.
        if (secs >= 60) {
            minutes += 1;
            secs = 0;
        }
        if (minutes >= 60) {
            hours += 1;
            minutes = 0;
        }
        return twoDigits(hours) + ":" + twoDigits(minutes) + ":" + twoDigits(secs);
    });
}

std::string CodecName(std::uint32_t channelType) {
    switch (channelType) {
        case 0x10000:  // a stream the program feeds itself
        case 0x10800:  // mixer
        case 0x10801:  // splitter
            return "PCM";
        case 0x40000:
        case 0x50001:
        case 0x50003:
            return "WAV";
        case 0x50002:
            return "ADPCM";
        case 0x10003:
            return "MP1";
        case 0x10004:
            return "MP2";
        case 0x10005:
            return "MP3";
        case 0x10002:
            return "OGG";
        case 0x10b00:
            return "AAC";
        case 0x10b01:
            return "MP4";
        case 0x10900:
        case 0x10901:
            return "FLAC";
        case 0x10006:
            return "AIFF";
        case 0x11200:
            return "OPUS";
        case 0x10300:
        case 0x10301:
            return "WMA";
        case 0x11000:
            return "AC3";
        case 0x10008:
            return "MF";
        // Any other type comes back as its decimal value, so an unlisted codec still shows
        // something.
        default:
            return std::to_string(channelType);
    }
}

std::string StreamInfoTextOf(std::uint32_t channelType, std::uint32_t channelCount, float bitrateKbps) {
    std::string text = CodecName(channelType);
    // The layout words carry a trailing blank, so with a bitrate the text holds two blanks, "MP3
    // STEREO  128 kb"; other counts add no word, giving "MP3 128 kb".
    if (channelCount == 1) {
        text += " MONO ";
    } else if (channelCount == 2) {
        text += " STEREO ";
    }
    // The cast truncates, so 127.9 kbit/s show as "127 kb"; a zero, negative or non-finite bitrate
    // adds nothing.
    if (bitrateKbps > 0 && std::isfinite(bitrateKbps)) {
        text += " " + std::to_string(static_cast<long long>(bitrateKbps)) + " kb";
    }
    return text;
}

}  // namespace tolvaro
