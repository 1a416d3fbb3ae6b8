// The tag reader: the tags of a playing engine channel as an ordered list of (name, value) pairs,
// all UTF-8, and its embedded pictures.
//
// Order and names: every response header line of a network stream under "http tag" (for example
// "icy-name:Tolvaro One"), in the order the server sent them; then the latest in-stream title
// packet under "streamtitle" (the raw packet, such as "StreamTitle='A - B';StreamUrl='';");
// then the container's and the codec's own tags (ID3, Vorbis comments) with lower-case names such
// as "artist" and "title". Text that is not valid UTF-8 is read as Windows-1252.
//
// A reader holds a copy: loading is cheap and never blocks on the network, so it can be called
// on the GUI thread for every metadata notification.
#pragma once

#include <string>
#include <vector>

#include "engine/engine.h"

namespace tolvaro::tags {

struct Tag {
    std::string name;
    std::string value;
};

// Names of the tags the reader produces itself.
inline constexpr const char* kHttpTagName = "http tag";
inline constexpr const char* kStreamTitleTagName = "streamtitle";

class TagReader {
public:
    // Takes a snapshot of the channel's tags. False (and loaded() false) for an invalid channel.
    bool loadFromChannel(engine::Channel channel);
    bool loaded() const { return loaded_; }
    const std::vector<Tag>& tags() const { return tags_; }

    // Embedded pictures (ID3 APIC, FLAC and Vorbis-comment pictures) of the snapshot.
    int coverArtCount() const { return static_cast<int>(pictures_.size()); }
    // Writes picture `index` as it is (JPEG, PNG, ...) to path. False for a bad index or when the
    // file cannot be written.
    bool coverArtToFile(int index, const std::string& path) const;

    void clear();

private:
    bool loaded_ = false;
    std::vector<Tag> tags_;
    std::vector<std::string> pictures_;
};

// The title inside a raw in-stream title packet: the text after "StreamTitle='" up to the "';"
// that ends the field (the last one before a following "StreamUrl=", else the last one), so
// that titles containing "';" survive. Empty when the packet has no such field.
std::string streamTitleOfPacket(const std::string& packet);

}  // namespace tolvaro::tags
