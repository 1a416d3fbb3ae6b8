#include "video/audio_bridge.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>

#include "support/folders.h"
#include "support/guarded.h"
#include "support/log.h"

namespace tolvaro::video {

namespace {

constexpr std::size_t kReadBlock = 4096;  // about 21 ms of sound
// The FIFO holds what the player has written and we have not read yet: kept to its smallest (one
// page, about 21 ms of sound), since all of it delays the sound behind the picture.
constexpr int kFifoBytes = 4096;

std::atomic<int> running{0};
std::mutex folderMutex;
std::string folder;  // made on first use, private to the user

std::string bridgeFolder() {
    std::lock_guard lock(folderMutex);
    if (folder.empty()) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        struct stat info {};
        std::string base = runtime != nullptr && runtime[0] == '/' && stat(runtime, &info) == 0 && S_ISDIR(info.st_mode)
                               ? std::string(runtime)
                               : CacheFolder();
        std::string pattern = base + "/tolvaro-audio-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::system_error(errno, std::generic_category(), "mkdtemp " + base);
        }
        folder = pattern;
    }
    return folder;
}

int openReader(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        (void)fcntl(fd, F_SETPIPE_SZ, kFifoBytes);
    }
    return fd;
}

std::string signedHandle(engine::Channel channel) {
    return std::to_string(static_cast<std::int32_t>(channel));
}

}  // namespace

std::string PipeName(engine::Channel channel) {
    const auto value = static_cast<std::int64_t>(static_cast<std::int32_t>(channel));
    return bridgeFolder() + "/" + std::to_string(value < 0 ? -value : value);
}

std::shared_ptr<AudioBridge> AudioBridge::Open(engine::Channel channel) {
    return guarded("AudioBridge " + signedHandle(channel), [&]() -> std::shared_ptr<AudioBridge> {
        const std::string path = PipeName(channel);
        ::unlink(path.c_str());
        if (mkfifo(path.c_str(), 0600) != 0) {
            throw std::system_error(errno, std::generic_category(), "mkfifo " + path);
        }
        const int fifo = openReader(path);
        if (fifo < 0) {
            const int error = errno;
            ::unlink(path.c_str());
            throw std::system_error(error, std::generic_category(), "open " + path);
        }
        const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake < 0) {
            const int error = errno;
            ::close(fifo);
            ::unlink(path.c_str());
            throw std::system_error(error, std::generic_category(), "eventfd");
        }
        return std::shared_ptr<AudioBridge>(new AudioBridge(channel, path, fifo, wake));
    });
}

AudioBridge::AudioBridge(engine::Channel channel, std::string path, int fifo, int wake)
    : channel_(channel), path_(std::move(path)), fifo_(fifo), wake_(wake) {}

AudioBridge::~AudioBridge() {
    if (fifo_ >= 0) {
        ::close(fifo_);
    }
    ::close(wake_);
    ::unlink(path_.c_str());
}

void AudioBridge::cancel() noexcept {
    cancelled_.store(true);
    const std::uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
}

void AudioBridge::playerGone() noexcept {
    gone_.store(true);
    const std::uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
}

bool AudioBridge::reopen() {
    // The writer closed its end (a player reopens its output when the sound format changes):
    // a new reading end waits for the next writer; the old one would report the hang-up forever.
    ::close(fifo_);
    fifo_ = openReader(path_);
    return fifo_ >= 0;
}

int RunningBridges() {
    return running.load();
}

void AudioBridge::run() {
    running.fetch_add(1);
    struct Done {
        ~Done() { running.fetch_sub(1); }
    } done;
    const std::string handle = signedHandle(channel_);
    LogLine(ThreadIdText() + " - Run AudioPipeIn handle=" + handle);
    guardedWorker("AudioPipeIn handle=" + handle, [&] {
        char buffer[kReadBlock];
        std::chrono::steady_clock::time_point giveUp{};
        for (;;) {
            if (cancelled_.load() && giveUp == std::chrono::steady_clock::time_point{}) {
                giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGoneWaitMs);
            }
            int timeout = -1;
            if (cancelled_.load()) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now());
                timeout = static_cast<int>(std::max<std::int64_t>(0, left.count()));
            }
            pollfd fds[2] = {{fifo_, POLLIN, 0}, {wake_, POLLIN, 0}};
            const int ready = ::poll(fds, 2, timeout);
            if (ready < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throw std::system_error(errno, std::generic_category(), "poll");
            }
            if (ready == 0 || gone_.load()) {
                break;  // the player is destroyed (or never will be): nobody writes any more
            }
            if ((fds[1].revents & POLLIN) != 0) {
                std::uint64_t count = 0;
                (void)!::read(wake_, &count, sizeof count);
                continue;
            }
            if ((fds[0].revents & POLLIN) != 0) {
                const ssize_t got = ::read(fifo_, buffer, sizeof buffer);
                if (got > 0) {
                    if (!cancelled_.load()) {
                        // Waits while the stream's queue is full: this paces the player to the
                        // output. The free ends the wait.
                        engine::streamPutData(channel_, buffer, static_cast<std::uint32_t>(got));
                        if (engine::channelGetDevice(channel_) < 0) {
                            cancelled_.store(true);
                        }
                    }
                    continue;
                }
                if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
                    continue;
                }
                if (got < 0) {
                    throw std::system_error(errno, std::generic_category(), "read " + path_);
                }
            }
            if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !reopen()) {
                throw std::system_error(errno, std::generic_category(), "open " + path_);
            }
        }
    });
    engine::streamFree(channel_);
    LogLine(ThreadIdText() + " - Exit AudioPipeIn handle=" + handle);
}

void PipeFreeSync(engine::Sync, engine::Channel, std::uint32_t, void* user) {
    auto* bridge = static_cast<std::shared_ptr<AudioBridge>*>(user);
    (*bridge)->cancel();
    delete bridge;
}

void RemoveBridgeFolder() noexcept {
    std::lock_guard lock(folderMutex);
    if (!folder.empty()) {
        ::rmdir(folder.c_str());
        folder.clear();
    }
}

}  // namespace tolvaro::video
