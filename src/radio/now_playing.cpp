#include "radio/now_playing.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "radio/catalogue.h"
#include "radio/playback.h"
#include "radio/playback_window.h"
#include "radio/station_picture.h"
#include "radio/tag_text.h"
#include "support/error.h"
#include "support/folders.h"
#include "support/heap_text.h"
#include "support/log.h"
#include "tags/tags.h"

namespace tolvaro {

namespace {

// Channel types whose tags arrive with the sound they belong to (each link of a chained Ogg
// stream carries its own), so their title is shown at once.
constexpr std::uint32_t kTitleAtOnceTypes[] = {engine::kTypeOpus, engine::kTypeFlacOgg};
// A cover smaller than this is an icon or a placeholder, not worth showing.
constexpr std::uintmax_t kSmallestCover = 1024;

std::atomic<bool (*)(engine::Channel, int)> postReadTags{nullptr};
std::atomic<bool (*)(engine::Channel, char*)> postShowTitle{nullptr};
std::atomic<bool (*)(engine::Channel, char*)> postLoadMedia{nullptr};
std::function<void(engine::Channel, const std::string&)> titleListener;  // GUI thread only

// The title texts waiting for their sync. A channel that is freed before a sync fires takes the
// sync with it; its free sync then releases the texts that would otherwise never be freed.
class PendingTitles {
public:
    // Keeps the block for the channel; false when the channel is already being freed.
    bool add(engine::Channel channel, char* block) {
        std::lock_guard lock(mutex_);
        if (!watched_.contains(channel)) {
            if (engine::channelSetSync(channel, engine::kSyncFree, 0, &PendingTitles::onFree, nullptr) == 0) {
                return false;
            }
            watched_.insert(channel);
        }
        blocks_[block] = channel;
        return true;
    }
    // Hands the block over to the caller; nullptr when it was released already.
    char* take(char* block) {
        std::lock_guard lock(mutex_);
        return blocks_.erase(block) > 0 ? block : nullptr;
    }
    std::size_t size() {
        std::lock_guard lock(mutex_);
        return blocks_.size();
    }

private:
    static void onFree(engine::Sync, engine::Channel channel, std::uint32_t, void*);

    std::mutex mutex_;
    std::unordered_map<char*, engine::Channel> blocks_;
    std::unordered_set<engine::Channel> watched_;
};

PendingTitles& pendingTitles() {
    static PendingTitles* titles = new PendingTitles;  // engine threads may call in at exit
    return *titles;
}

void PendingTitles::onFree(engine::Sync, engine::Channel channel, std::uint32_t, void*) {
    PendingTitles& self = pendingTitles();
    std::lock_guard lock(self.mutex_);
    self.watched_.erase(channel);
    std::erase_if(self.blocks_, [&](const auto& entry) {
        if (entry.second != channel) {
            return false;
        }
        FreeHeapText(entry.first);
        return true;
    });
}

bool showsTitleAtOnce(engine::Channel channel) {
    engine::ChannelInfo info;
    if (!engine::channelGetInfo(channel, &info)) {
        return false;
    }
    return std::find(std::begin(kTitleAtOnceTypes), std::end(kTitleAtOnceTypes), info.ctype) !=
           std::end(kTitleAtOnceTypes);
}

// Shows the title where its sound is heard: the title text travels as the sync's user value.
void showTitleInStep(engine::Channel channel, const std::string& title) {
    const std::int64_t buffered = engine::streamGetFilePosition(channel, engine::kFilePosBuffer);
    float bitrate = 0;
    if (!engine::channelGetAttribute(channel, engine::kAttribBitrate, &bitrate)) {
        bitrate = 0;
    }
    const float delay = TitleDelay(buffered, bitrate);
    char* block = TextToHeap(title);
    PendingTitles& pending = pendingTitles();
    if (!pending.add(channel, block)) {
        FreeHeapText(block);
        return;
    }
    const std::int64_t position = TitleSyncPosition(channel, delay);
    if (position < 0 || engine::channelSetSync(channel, engine::kSyncOnetime | engine::kSyncPosition,
                                               static_cast<std::uint64_t>(position), &TitleSyncProc, block) == 0) {
        FreeHeapText(pending.take(block));  // refused: the title is not shown
    }
}

// The first embedded picture, written to the cache folder and handed to the video panel.
void passCover(engine::Channel channel, const tags::TagReader& reader) {
    if (reader.coverArtCount() <= 0) {
        return;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[8] = {};
    std::strftime(stamp, sizeof stamp, "%H%M%S", &local);
    const std::string path = CacheFolder() + "/" + stamp + ".jpg";
    std::error_code error;
    if (!reader.coverArtToFile(0, path) || !std::filesystem::exists(path, error) ||
        std::filesystem::file_size(path, error) <= kSmallestCover || error) {
        return;
    }
    if (auto post = postLoadMedia.load()) {
        post(channel, TextToHeap(path));
    }
}

}  // namespace

void SetNowPlayingMessages(const NowPlayingMessages& messages) {
    postReadTags.store(messages.readTags);
    postShowTitle.store(messages.showTitle);
    postLoadMedia.store(messages.loadMedia);
}

void SetTitleListener(std::function<void(engine::Channel, const std::string&)> listener) {
    titleListener = std::move(listener);
}

void MetaSyncProc(engine::Sync, engine::Channel channel, std::uint32_t, void* user) {
    if (auto post = postReadTags.load()) {
        post(channel, static_cast<int>(reinterpret_cast<std::intptr_t>(user)));
    }
}

void TitleSyncProc(engine::Sync, engine::Channel channel, std::uint32_t, void* user) {
    char* block = pendingTitles().take(static_cast<char*>(user));
    if (block == nullptr) {
        return;
    }
    auto post = postShowTitle.load();
    if (post == nullptr) {
        FreeHeapText(block);
        return;
    }
    post(channel, block);  // the message owns the text from here, posted or not
}

std::int64_t TitleSyncPosition(engine::Channel channel, float delay) {
    const std::int64_t decoded = engine::channelGetPosition(channel, engine::kPosDecode);
    const std::int64_t ahead = engine::channelSeconds2Bytes(channel, delay);
    return decoded < 0 || ahead < 0 ? -1 : decoded + ahead;
}

std::size_t PendingTitleCount() {
    return pendingTitles().size();
}

void ReadTags(engine::Channel channel) {
    try {
        tags::TagReader reader;
        if (!reader.loadFromChannel(channel)) {
            LogLine("Error: Unable to read metadata from " + std::to_string(channel));
            return;
        }
        const TagTexts texts = TagTextsOf(reader.tags());
        if (PlaybackWindow* window = Playback()) {
            if (texts.name) window->setInfoText(0, *texts.name);
            if (texts.description) window->setInfoText(2, *texts.description);
            if (texts.genre) window->setInfoText(1, *texts.genre);
        }
        if (texts.title.empty()) {
            return;
        }
        if (showsTitleAtOnce(channel)) {
            ShowTitle(channel, texts.title);
        } else {
            showTitleInStep(channel, texts.title);
        }
        passCover(channel, reader);
    } catch (const std::exception& error) {
        LogLine("Error reading URL Tag " + ErrorReport("", error));
    }
}

void ShowTitle(engine::Channel channel, const std::string& title) {
    // A title of a stream that has been replaced since, or nothing to show at all.
    if (channel != CurrentChannel || channel == 0 || title.empty()) {
        return;
    }
    PlaybackWindow* window = Playback();
    if (window == nullptr) {
        return;
    }
    window->setInfoText(3, TitleLabelText(title));
    if (titleListener) {
        titleListener(channel, title);
    }
    const Station& station = StationTable.at(CurrentKind, CurrentStation);
    if (!station.PictureUrl.empty()) {
        RequestStationPicture(CurrentChannel);
    }
}

}  // namespace tolvaro
