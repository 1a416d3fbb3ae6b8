/*
 * Moves the video record in and out of a channel's user data and classifies a media address by its
 * prefix or extension.
 */
#include "video/channel_record.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "support/paths.h"

namespace tolvaro::video {

void GetChannelRecord(engine::Channel channel, ChannelRecord& record) {
    engine::UserData data{};
    // A failed read leaves zeros, so MpvHandle 0 then reads as no player.
    if (!engine::channelGetUserData(channel, &data)) {
        data.fill(0);
    }
    // A plain byte copy works because the header asserts that the record and the user data have
    // the same size.
    std::memcpy(&record, data.data(), sizeof record);
}

void SetChannelRecord(engine::Channel channel, const ChannelRecord& record) {
    engine::UserData data{};
    std::memcpy(data.data(), &record, sizeof record);
    engine::channelSetUserData(channel, data);
}

std::int32_t MediaKind(const std::string& address) {
    // The lavfi source has no extension, so it is recognised by its prefix before any extension
    // test.
    if (address.compare(0, 10, "av://lavfi") == 0) {
        return kMediaPicture;
    }
    // Only the first four characters are compared, case-insensitively, so ".webm" matches ".web"
    // and ".JPEG" matches ".jpe".
    std::string extension = PathExtension(address).substr(0, 4);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static constexpr std::array<const char*, 8> kVideo{".mp4", ".m4v", ".avi", ".mkv", ".web", ".mov", ".wmv", ".mpg"};
    static constexpr std::array<const char*, 4> kPicture{".jpg", ".png", ".bmp", ".jpe"};
    auto among = [&](const auto& list) {
        return std::any_of(list.begin(), list.end(), [&](const char* e) { return extension == e; });
    };
    if (among(kVideo)) {
        return kMediaVideoFile;
    }
    // Anything unrecognised, including an address without an extension, is treated as a stream.
    return among(kPicture) ? kMediaPicture : kMediaStream;
}

}  // namespace tolvaro::video
