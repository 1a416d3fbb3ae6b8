/*
 * Keeps the last played station in a fixed-size binary record file in the data folder, and
 * provides the encoding and file input and output beneath it. LoadSettings fills the global
 * Settings record and SaveSettings writes it out. Encoding copies the name field byte for byte and
 * appends the kind as four little-endian bytes. Loading leaves the record untouched unless the
 * file holds a whole record with kind 0 or 1. Saving goes through a temporary file that replaces
 * the old one only once written and flushed, and alerts the user when any step fails.
 */
#include "app/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "app/alert_window.h"
#include "support/error.h"
#include "support/folders.h"
#include "support/lang_text.h"
#include "support/log.h"
#include "support/text_edges.h"

namespace tolvaro {

SettingsRecord Settings;

namespace {

// A file descriptor that closes itself.
class FileHandle {
public:
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle() { close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int get() const { return fd_; }
    // Closes now; false when the close reports an error (data that never reached the disk).
    bool close() {
        // fd_ is cleared before closing, so a second call, such as the destructor's after an
        // explicit close, does nothing and returns true.
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

bool readAll(int fd, std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::read(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A zero return means end of file before size bytes arrived, so a short file fails instead
        // of looping forever.
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Loops because write may take fewer bytes than asked for; an interrupted call is retried.
bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

SettingsBytes EncodeSettingsRecord(const SettingsRecord& record) {
    SettingsBytes bytes{};
    // The whole name field is copied, including any zero padding, so equal records always encode
    // to equal bytes.
    std::memcpy(bytes.data(), record.LastStationName.data(), kStationNameSize);
    const auto kind = static_cast<std::uint32_t>(record.LastStationKind);
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[kStationNameSize + i] = static_cast<std::uint8_t>(kind >> (8 * i));
    }
    return bytes;
}

std::optional<SettingsRecord> DecodeSettingsRecord(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != kSettingsRecordSize) {
        return std::nullopt;
    }
    SettingsRecord record;
    std::memcpy(record.LastStationName.data(), bytes.data(), kStationNameSize);
    std::uint32_t kind = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        kind |= std::uint32_t{bytes[kStationNameSize + i]} << (8 * i);
    }
    record.LastStationKind = static_cast<std::int32_t>(kind);
    // Any kind other than 0 or 1 rejects the whole record, so a damaged file does not load.
    if (record.LastStationKind != 0 && record.LastStationKind != 1) {
        return std::nullopt;
    }
    return record;
}

void SetLastStation(SettingsRecord& record, std::string_view name, std::int32_t kind) {
    record.LastStationName.fill('\0');
    // A longer name is cut to kStationNameSize bytes and then fills the field with no terminating
    // zero; a shorter one is zero-padded by the fill above.
    const std::size_t n = std::min(name.size(), kStationNameSize);
    std::memcpy(record.LastStationName.data(), name.data(), n);
    record.LastStationKind = kind;
}

std::string LastStationNameText(const SettingsRecord& record) {
    // The view spans the whole field, so a name that fills it without a zero still reads back
    // completely.
    const std::string_view field(record.LastStationName.data(), kStationNameSize);
    return std::string(detail::TrimBlanks(detail::BeforeZero(field)));
}

std::filesystem::path SettingsFilePath() {
    return std::filesystem::path(DataFolder()) / kSettingsFileName;
}

bool LoadRecordFile(const std::filesystem::path& file, std::span<std::uint8_t> block) {
    FileHandle fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        return false;
    }
    // Read into a copy, so that a short file leaves the caller's block as it was.
    std::vector<std::uint8_t> data(block.size());
    if (!readAll(fd.get(), data.data(), data.size())) {
        return false;
    }
    // Bytes beyond block.size() in a longer file are never read.
    std::copy(data.begin(), data.end(), block.begin());
    return true;
}

bool SaveRecordFile(const std::filesystem::path& file, std::span<const std::uint8_t> block) {
    // The record goes into a new file beside the old one, which it replaces only once it is
    // complete on disk: a full disk or a crash midway leaves the old record as it was.
    std::string temporary = file.string() + ".XXXXXX";
    // mkostemp replaces the six X's with a unique suffix and creates the file, so concurrent saves
    // never share a temporary file.
    FileHandle fd(::mkostemp(temporary.data(), O_CLOEXEC));
    // The descriptor number is kept because fd.close() clears it. It decides below whether there
    // is a temporary file to remove, and it appears in the log line.
    const int number = fd.get();
    // fd.close() sits inside the chain, so a close error counts as a failed save before the rename
    // is tried.
    const bool saved = fd.get() >= 0 && writeAll(fd.get(), block.data(), block.size()) && ::fsync(fd.get()) == 0 &&
                       fd.close() && ::rename(temporary.c_str(), file.c_str()) == 0;
    if (!saved) {
        const ErrorRecord error = SystemError(kFileAccessError, kFileAccessText);
        fd.close();
        // number >= 0 means mkostemp created the file, which is then removed so that no partial
        // temporary file stays beside the record.
        if (number >= 0) {
            ::unlink(temporary.c_str());
        }
        ShowAlert(LangText[19], LangText[191] + "\r\n" + file.string() + "\r\n" + ErrorReport("", error), kAlertError);
    }
    // A handle that is already closed returns at once, so this second close is harmless on every
    // path.
    fd.close();
    LogLine("File closed " + std::to_string(number));
    return saved;
}

// Decoding into a separate value means that a short, missing or damaged file leaves record as it
// was.
bool LoadSettings(SettingsRecord& record, const std::filesystem::path& file) {
    SettingsBytes bytes{};
    if (!LoadRecordFile(file, bytes)) {
        return false;
    }
    const std::optional<SettingsRecord> stored = DecodeSettingsRecord(bytes);
    if (!stored) {
        return false;
    }
    record = *stored;
    return true;
}

bool SaveSettings(const SettingsRecord& record, const std::filesystem::path& file) {
    const SettingsBytes bytes = EncodeSettingsRecord(record);
    return SaveRecordFile(file, bytes);
}

}  // namespace tolvaro
