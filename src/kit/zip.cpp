/*
 * Extracts an opened ZIP archive into a folder while refusing entries that would escape it, links,
 * special files and oversized content. OpenZip stores the libzip handle in a State that the Zip
 * object shares with every task from UnZipAsync. unzip runs an Extraction, which validates the
 * whole directory with checkedEntries, then opens each entry's folders relative to the one before
 * and writes each file to a hidden part file that is renamed into place. Failures travel as
 * ZipFailure exceptions and end in the State's errorText.
 */
#include "kit/zip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

namespace tolvaro::kit {

struct ZipCloser {
    // zip_discard closes the archive without writing anything back, which suits an archive opened
    // read-only.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

struct Zip::State {
    std::unique_ptr<zip_t, ZipCloser> archive;
    std::string path;
    mutable std::mutex mutex;  // guards errorText only: a task may write it while the owner reads
    std::string errorText;

    // Called with an empty text to clear the error after a success.
    void fail(const std::string& text) {
        std::lock_guard lock(mutex);
        errorText = text;
    }
};

namespace {

// Thrown inside an extraction to end it with a text for LastErrorText.
struct ZipFailure {
    std::string text;
};

// Owns a POSIX descriptor; a negative value means there is nothing to close.
struct FdCloser {
    int fd = -1;
    explicit FdCloser(int f) : fd(f) {}
    ~FdCloser() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;
};

struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

std::string systemText(int error) { return std::strerror(error); }

// One entry as it will be written: its path split into steps, and what it is.
struct Entry {
    // Position in the archive, kept so writeFile opens the same entry that was checked.
    zip_uint64_t index = 0;
    std::vector<std::string> steps;
    bool directory = false;
    bool executable = false;
    // Uncompressed size from the directory, or 0 when libzip gives none; writeFile holds the
    // content to exactly this size.
    zip_uint64_t size = 0;
};

// Splits an entry name into path steps, accepting "\" as a separator too. Empty when the name
// could land outside the target folder or names nothing.
std::vector<std::string> safeSteps(const std::string& name) {
    // Refuses absolute names and any name whose second character is ':', such as a drive letter.
    // Empty and "." steps are dropped, so "a//./b" gives a and b. A ".." step or an embedded NUL
    // refuses the whole name, and a name of only separators and dots, like "./", gives no steps
    // and is refused too.
    std::vector<std::string> steps;
    if (name.empty() || name.front() == '/' || name.front() == '\\' ||
        (name.size() >= 2 && name[1] == ':')) {
        return {};
    }
    std::string step;
    // i runs one past the end so the last step is flushed as if a separator followed it.
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '/' || name[i] == '\\') {
            if (step == "..") {
                return {};
            }
            if (!step.empty() && step != ".") {
                steps.push_back(step);
            }
            step.clear();
        } else if (name[i] == '\0') {
            return {};
        } else {
            step += name[i];
        }
    }
    return steps;
}

// Reads the whole directory first, so that a bad entry anywhere refuses the archive before a
// single file is written.
std::vector<Entry> checkedEntries(zip_t* archive, const ZipLimits& limits) {
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0) {
        throw ZipFailure {"The archive's directory cannot be read."};
    }
    // Checked against the count before any entry is read.
    if (static_cast<std::uint64_t>(count) > limits.maxEntries) {
        throw ZipFailure {"The archive has " + std::to_string(count) + " entries, more than " +
                          std::to_string(limits.maxEntries) + "."};
    }
    std::vector<Entry> entries;
    std::uint64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME)) {
            throw ZipFailure {"Entry " + std::to_string(i) + " cannot be read."};
        }
        const std::string name = stat.name;
        Entry entry;
        entry.index = static_cast<zip_uint64_t>(i);
        entry.steps = safeSteps(name);
        if (entry.steps.empty()) {
            throw ZipFailure {"Entry \"" + name + "\" would land outside the target folder."};
        }
        // A trailing separator marks a directory; for Unix archives the stored mode can mark one
        // as well.
        entry.directory = name.back() == '/' || name.back() == '\\';
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive, entry.index, 0, &system, &attributes) == 0 &&
            system == ZIP_OPSYS_UNIX) {
            // For Unix archives the high 16 bits of the external attributes hold the st_mode; a
            // type of 0 (none recorded) passes as a plain entry. E.g. octal 0100755 is a regular
            // file with execute bits, so executable is set.
            const mode_t mode = attributes >> 16;
            const mode_t type = mode & S_IFMT;
            if (type != 0 && type != S_IFREG && type != S_IFDIR) {
                throw ZipFailure {"Entry \"" + name + "\" is a link or a special file."};
            }
            entry.directory = entry.directory || type == S_IFDIR;
            entry.executable = (mode & 0111) != 0;
        }
        // Sizes are added as entries are read, so the total check fires at the first entry that
        // takes the sum past maxTotalBytes.
        entry.size = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
        if (entry.size > limits.maxEntryBytes) {
            throw ZipFailure {"Entry \"" + name + "\" is larger than " + std::to_string(limits.maxEntryBytes) + " bytes."};
        }
        total += entry.size;
        if (total > limits.maxTotalBytes) {
            throw ZipFailure {"The archive inflates to more than " + std::to_string(limits.maxTotalBytes) + " bytes."};
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Opens (making it when missing) the folder `step` inside `parent`, refusing a link there.
int openFolderStep(int parent, const std::string& step) {
    // EEXIST is accepted because an earlier entry may have made the folder. O_NOFOLLOW on the open
    // then refuses a symbolic link with that name, so a link cannot steer later writes. The caller
    // owns the returned descriptor.
    if (::mkdirat(parent, step.c_str(), 0755) != 0 && errno != EEXIST) {
        throw ZipFailure {"Cannot make the folder " + step + ": " + systemText(errno)};
    }
    const int fd = ::openat(parent, step.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        throw ZipFailure {"Cannot enter the folder " + step + ": " + systemText(errno)};
    }
    return fd;
}

class Extraction {
public:
    Extraction(zip_t* archive, const ZipLimits& limits, const std::string& password, TaskProgress* progress)
        : archive_(archive), limits_(limits), password_(password), progress_(progress) {}

    long run(const std::string& folder) {
        // Byte totals are summed first so that progress can be a share of all the bytes in the
        // archive.
        const std::vector<Entry> entries = checkedEntries(archive_, limits_);
        for (const Entry& entry : entries) {
            totalBytes_ += entry.size;
        }
        std::error_code error;
        // An error here is not reported directly; the open below reports a folder that could not
        // be made.
        std::filesystem::create_directories(folder, error);
        FdCloser root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (root.fd < 0) {
            throw ZipFailure {"Cannot open the target folder " + folder + ": " + systemText(errno)};
        }
        long files = 0;
        for (const Entry& entry : entries) {
            if (progress_ != nullptr && progress_->Cancelled()) {
                throw ZipFailure {"The extraction was cancelled."};
            }
            extract(root.fd, entry);
            // Directories are not counted, so the result is the number of files written.
            files += entry.directory ? 0 : 1;
        }
        return files;
    }

private:
    // Walks the folders by descriptor, never by full path, and keeps each folder descriptor open
    // until the entry is written. For a file the last step is its name, e.g. a/b/c.txt opens a,
    // then b, and writes c.txt inside b.
    void extract(int root, const Entry& entry) {
        std::vector<std::unique_ptr<FdCloser>> folders;
        int parent = root;
        const size_t folderSteps = entry.directory ? entry.steps.size() : entry.steps.size() - 1;
        for (size_t i = 0; i < folderSteps; ++i) {
            folders.push_back(std::make_unique<FdCloser>(openFolderStep(parent, entry.steps[i])));
            parent = folders.back()->fd;
        }
        if (!entry.directory) {
            writeFile(parent, entry);
        }
    }

    void writeFile(int folder, const Entry& entry) {
        const std::string& name = entry.steps.back();
        // The part file is hidden beside the final name, e.g. .c.txt.part.
        const std::string part = "." + name + ".part";
        std::unique_ptr<zip_file_t, ZipFileCloser> in(
            zip_fopen_index_encrypted(archive_, entry.index, 0, password_.empty() ? nullptr : password_.c_str()));
        if (!in) {
            throw ZipFailure {"Cannot read entry " + name + ": " + zip_strerror(archive_)};
        }
        ::unlinkat(folder, part.c_str(), 0);
        // A leftover part file is unlinked first so O_CREAT with O_EXCL can make a fresh one; with
        // O_EXCL, a link at that name makes the open fail instead of being written through.
        FdCloser out(::openat(folder, part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              entry.executable ? 0755 : 0644));
        if (out.fd < 0) {
            throw ZipFailure {"Cannot write " + name + ": " + systemText(errno)};
        }
        // Removes the part file when any exception leaves this function before the rename
        // succeeds.
        struct PartGuard {
            int folder;
            const std::string& part;
            bool keep = false;
            ~PartGuard() {
                if (!keep) {
                    ::unlinkat(folder, part.c_str(), 0);
                }
            }
        } guard {folder, part};
        std::vector<char> buffer(64 * 1024);
        std::uint64_t written = 0;
        for (;;) {
            const zip_int64_t got = zip_fread(in.get(), buffer.data(), buffer.size());
            if (got < 0) {
                throw ZipFailure {"Entry " + name + " is damaged: " + zip_file_strerror(in.get())};
            }
            if (got == 0) {
                break;
            }
            written += static_cast<std::uint64_t>(got);
            // Stops at the first chunk that goes past the announced size, so the written output
            // never exceeds what the directory check allowed.
            if (written > entry.size || written > limits_.maxEntryBytes) {
                throw ZipFailure {"Entry " + name + " inflates beyond its announced size."};
            }
            // Handles short writes and EINTR by writing the rest of the chunk again.
            for (const char* data = buffer.data(); data < buffer.data() + got;) {
                const ssize_t done = ::write(out.fd, data, static_cast<size_t>(buffer.data() + got - data));
                if (done < 0) {
                    if (errno == EINTR) {
                        continue;
                    }
                    throw ZipFailure {"Cannot write " + name + ": " + systemText(errno)};
                }
                data += done;
            }
            doneBytes_ += static_cast<std::uint64_t>(got);
            if (progress_ != nullptr) {
                if (progress_->Cancelled()) {
                    throw ZipFailure {"The extraction was cancelled."};
                }
                if (totalBytes_ > 0) {
                    // E.g. 3 MiB done of 12 MiB in total gives 25.
                    progress_->SetPercent(static_cast<int>(doneBytes_ * 100 / totalBytes_));
                }
            }
        }
        if (written != entry.size) {
            throw ZipFailure {"Entry " + name + " is shorter than announced."};
        }
        // The data is flushed before the rename, so the file is on disk when it appears under its
        // final name.
        if (::fsync(out.fd) != 0) {
            throw ZipFailure {"Cannot write " + name + ": " + systemText(errno)};
        }
        // Renaming over the final name replaces a link planted there instead of following it.
        if (::renameat(folder, part.c_str(), folder, name.c_str()) != 0) {
            throw ZipFailure {"Cannot write " + name + ": " + systemText(errno)};
        }
        guard.keep = true;
    }

    zip_t* archive_;
    ZipLimits limits_;
    std::string password_;
    TaskProgress* progress_;
    std::uint64_t totalBytes_ = 0;
    std::uint64_t doneBytes_ = 0;
};

// Returns the number of files, or -1. A success clears errorText; a failure stores the archive
// path and the reason.
long unzip(Zip::State& state, const ZipLimits& limits, const std::string& password, const std::string& folder,
           TaskProgress* progress) {
    if (!state.archive) {
        state.fail("No archive is open.");
        return -1;
    }
    try {
        const long files = Extraction(state.archive.get(), limits, password, progress).run(folder);
        state.fail("");
        return files;
    } catch (const ZipFailure& failure) {
        state.fail(state.path + ": " + failure.text);
    } catch (const std::exception& error) {
        state.fail(state.path + ": " + error.what());
    }
    return -1;
}

}  // namespace

Zip::Zip() : state_(std::make_shared<State>()) {}
Zip::~Zip() = default;

bool Zip::OpenZip(const std::string& path) {
    // Any open archive is closed first, so a failed open leaves no archive open.
    CloseZip();
    int error = 0;
    // ZIP_CHECKCONS asks libzip to run extra consistency checks when it opens the archive.
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (archive == nullptr) {
        zip_error_t report;
        // zip_open's integer error code becomes text through a zip_error_t.
        zip_error_init_with_code(&report, error);
        state_->fail(path + ": " + zip_error_strerror(&report));
        zip_error_fini(&report);
        return false;
    }
    state_->archive.reset(archive);
    state_->path = path;
    state_->fail("");
    return true;
}

// True when the archive has no encrypted entry at all.
bool Zip::VerifyPassword() {
    zip_t* archive = state_->archive.get();
    if (archive == nullptr) {
        state_->fail("No archive is open.");
        return false;
    }
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0 ||
            !(stat.valid & ZIP_STAT_ENCRYPTION_METHOD) || stat.encryption_method == ZIP_EM_NONE) {
            continue;
        }
        // The first encrypted entry decides. Its whole content is read: the old ZIP encryption
        // lets one wrong password in 256 past the header check, the checksum at the end not.
        std::unique_ptr<zip_file_t, ZipFileCloser> in(zip_fopen_index_encrypted(
            archive, static_cast<zip_uint64_t>(i), 0, DecryptPassword.empty() ? nullptr : DecryptPassword.c_str()));
        if (!in) {
            state_->fail(state_->path + ": " + zip_strerror(archive));
            return false;
        }
        char buffer[64 * 1024];
        std::uint64_t total = 0;
        zip_int64_t got = 0;
        // The data is read and thrown away, and only the result at the end matters;
        // Limits.maxEntryBytes bounds how much is read.
        while ((got = zip_fread(in.get(), buffer, sizeof buffer)) > 0) {
            total += static_cast<std::uint64_t>(got);
            if (total > Limits.maxEntryBytes) {
                state_->fail(state_->path + ": the entry is too large to check the password.");
                return false;
            }
        }
        if (got < 0) {
            state_->fail(state_->path + ": " + zip_file_strerror(in.get()));
            return false;
        }
        return true;
    }
    return true;
}

// Runs on the caller's thread with no progress object, so nothing can cancel it.
long Zip::UnZip(const std::string& folder) { return unzip(*state_, Limits, DecryptPassword, folder, nullptr); }

std::unique_ptr<Task> Zip::UnZipAsync(const std::string& folder) {
    return std::make_unique<Task>(
        [state = state_, limits = Limits, password = DecryptPassword, folder](TaskProgress& progress) {
            // Any file count of 0 or more is a success, including an archive holding only folders.
            return unzip(*state, limits, password, folder, &progress) >= 0;
        });
}

// errorText keeps whatever it last held.
void Zip::CloseZip() {
    state_->archive.reset();
    state_->path.clear();
}

// Copied under the mutex because a task may be writing it at the same time.
std::string Zip::LastErrorText() const {
    std::lock_guard lock(state_->mutex);
    return state_->errorText;
}

}  // namespace tolvaro::kit
