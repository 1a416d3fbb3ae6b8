/*
 * Thin wrappers over the loaded libmpv entry points: they pass std::string values as C strings,
 * log failed calls together with libmpv's error text, and turn failed reads into empty or zero
 * values.
 */
#include "video/mpv_calls.h"

#include "support/log.h"

namespace tolvaro::video {

namespace {

std::string errorText(int code) {
    // Falls back to the numeric code when libmpv gives no text.
    const char* text = Mpv()->errorString(code);
    return text != nullptr ? text : std::to_string(code);
}

}  // namespace

bool MPVCommand(mpv_handle* player, const std::vector<std::string>& texts) {
    std::vector<const char*> args;
    // The extra slot holds the null pointer that ends the argument array libmpv reads.
    args.reserve(texts.size() + 1);
    std::string logForm;
    for (const std::string& text : texts) {
        // The pointers stay valid because texts outlives the command call.
        args.push_back(text.c_str());
        logForm += text + " | ";
    }
    args.push_back(nullptr);
    const int result = Mpv()->command(player, args.data());
    if (result == 0) {
        return true;
    }
    LogLine("Error on MPVCommand - " + logForm + errorText(result));
    return false;
}

std::string MPVGetPropertyString(mpv_handle* player, const std::string& name) {
    char* value = Mpv()->getPropertyString(player, name.c_str());
    if (value == nullptr) {
        return {};
    }
    // The text is copied out before mpv free releases libmpv's buffer.
    std::string text(value);
    Mpv()->free(value);
    return text;
}

void MPVSetPropertyString(mpv_handle* player, const std::string& name, const std::string& value) {
    const int result = Mpv()->setPropertyString(player, name.c_str(), value.c_str());
    if (result != 0) {
        LogLine("Error on MPVSetPropertyString - " + name + " - " + value + " - " + errorText(result));
    }
}

void MPVSetPropertyInt(mpv_handle* player, const std::string& name, std::int64_t value) {
    const int result = Mpv()->setProperty(player, name.c_str(), MPV_FORMAT_INT64, &value);
    if (result != 0) {
        LogLine("Error on MPVSetPropertyInt - " + name + " - " + std::to_string(value) + " - " + errorText(result));
    }
}

std::int64_t MPVGetPropertyInt(mpv_handle* player, const std::string& name) {
    std::int64_t value = 0;
    // A failed read and a real 0 look the same to the caller; the double form below behaves the
    // same way.
    return Mpv()->getProperty(player, name.c_str(), MPV_FORMAT_INT64, &value) == 0 ? value : 0;
}

double MPVGetPropertyDouble(mpv_handle* player, const std::string& name) {
    double value = 0;
    return Mpv()->getProperty(player, name.c_str(), MPV_FORMAT_DOUBLE, &value) == 0 ? value : 0.0;
}

}  // namespace tolvaro::video
