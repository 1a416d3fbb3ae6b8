#include "tags/tags.h"

#include <fstream>

namespace tolvaro::tags {

namespace {
constexpr std::string_view kTitleField = "StreamTitle='";
constexpr std::string_view kUrlField = "';StreamUrl='";
constexpr std::string_view kFieldEnd = "';";
}  // namespace

void TagReader::clear() {
    loaded_ = false;
    tags_.clear();
    pictures_.clear();
}

bool TagReader::loadFromChannel(engine::Channel channel) {
    clear();
    engine::ChannelTags snapshot;
    if (!engine::channelGetTags(channel, &snapshot)) {
        return false;
    }
    for (std::string& line : snapshot.httpHeaders) {
        tags_.push_back({kHttpTagName, std::move(line)});
    }
    if (!snapshot.icyPacket.empty()) {
        tags_.push_back({kStreamTitleTagName, std::move(snapshot.icyPacket)});
    }
    for (auto& [name, value] : snapshot.streamTags) {
        tags_.push_back({std::move(name), std::move(value)});
    }
    pictures_ = std::move(snapshot.pictures);
    loaded_ = true;
    return true;
}

bool TagReader::coverArtToFile(int index, const std::string& path) const {
    if (index < 0 || index >= coverArtCount()) {
        return false;
    }
    const std::string& picture = pictures_[static_cast<std::size_t>(index)];
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(picture.data(), static_cast<std::streamsize>(picture.size()));
    out.close();
    return static_cast<bool>(out);
}

std::string streamTitleOfPacket(const std::string& packet) {
    const auto field = packet.find(kTitleField);
    if (field == std::string::npos) {
        return {};
    }
    const auto start = field + kTitleField.size();
    auto end = packet.find(kUrlField, start);
    if (end == std::string::npos) {
        end = packet.rfind(kFieldEnd);
        if (end == std::string::npos || end < start) {
            return {};
        }
    }
    return packet.substr(start, end - start);
}

}  // namespace tolvaro::tags
