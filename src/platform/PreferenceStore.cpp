#include "platform/PreferenceStore.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

#include "platform/Log.h"
#include "platform/Persist.h"

namespace tints {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHeader = "tints-preferences 1";
constexpr std::string_view kTrailer = "end ";
// Far above any real save; a bigger file is not ours.
constexpr std::uintmax_t kMaxFileBytes = 1 << 20;

using Values = std::map<std::string, int, std::less<>>;

uint64_t Fnv1a64(std::string_view bytes) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

bool NeedsEscape(unsigned char c) { return c == '%' || c == '=' || c < 0x20 || c == 0x7f; }

void AppendKey(std::string& out, std::string_view key) {
    static const char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : key) {
        if (NeedsEscape(c)) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool DecodeKey(std::string_view text, std::string& key) {
    key.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            key += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return false;
        const int hi = HexDigit(text[i + 1]);
        const int lo = HexDigit(text[i + 2]);
        if (hi < 0 || lo < 0) return false;
        key += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

// Into `text`, which keeps its room from one save to the next.
void Serialize(const Values& values, std::string& text) {
    text.assign(kHeader);
    text += '\n';
    for (const auto& [key, value] : values) {
        AppendKey(text, key);
        text += '=';
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        text.append(digits, end);
        text += '\n';
    }
    char trailer[64];
    std::snprintf(trailer, sizeof trailer, "%zu %016llx\n", values.size(),
                  static_cast<unsigned long long>(Fnv1a64(text)));
    text += kTrailer;
    text += trailer;
}

template <typename T>
bool ParseWhole(std::string_view text, T& out, int base = 10) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out, base);
    return ec == std::errc() && ptr == end;
}

// Returns an empty string when `text` is a complete, intact file, else why it is not.
std::string Parse(std::string_view text, Values& values) {
    values.clear();
    if (text.empty()) return "empty file";
    std::vector<std::string_view> lines;
    for (size_t start = 0; start < text.size();) {
        const size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    if (lines.front() != kHeader) return "not a preferences file";
    if (text.back() != '\n' || lines.size() < 2 || lines.back().substr(0, kTrailer.size()) != kTrailer) {
        return "cut off";
    }

    const std::string_view trailer = lines.back().substr(kTrailer.size());
    const size_t space = trailer.find(' ');
    size_t count = 0;
    uint64_t checksum = 0;
    if (space == std::string_view::npos || trailer.size() - space - 1 != 16 ||
        !ParseWhole(trailer.substr(0, space), count) ||
        !ParseWhole(trailer.substr(space + 1), checksum, 16)) {
        return "damaged end line";
    }
    const size_t bodyBytes = text.size() - lines.back().size() - 1;
    if (Fnv1a64(text.substr(0, bodyBytes)) != checksum) return "checksum mismatch";
    if (count != lines.size() - 2) return "entry count mismatch";

    std::string key;
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const size_t eq = line.find('=');
        int value = 0;
        if (eq == std::string_view::npos || !DecodeKey(line.substr(0, eq), key) ||
            !ParseWhole(line.substr(eq + 1), value) || !values.emplace(key, value).second) {
            values.clear();
            return "bad entry on line " + std::to_string(i + 1);
        }
    }
    return {};
}

fs::path WithSuffix(const fs::path& file, const char* suffix) {
    fs::path p = file;
    p += suffix;
    return p;
}

std::string ErrnoText(int err) { return std::strerror(err); }

// A temporary file in the folder of the file it will replace, its text written but not
// yet flushed. Both of a commit's files are written before either is flushed, so that the
// first flush's journal commit carries the second file too: a commit waits for the disk
// twice (its files, then the folder), not three times.
struct TempFile {
    const fs::path* path = nullptr;
    int fd = -1;

    bool Write(const fs::path& tmp, std::string_view text, std::string& error) {
        path = &tmp;
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            error = "cannot create " + tmp.string() + ": " + ErrnoText(errno);
            return false;
        }
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                error = "cannot write " + tmp.string() + ": " + ErrnoText(n < 0 ? errno : ENOSPC);
                Drop();
                return false;
            }
            done += static_cast<size_t>(n);
        }
        return true;
    }
    // Starts the disk on it without waiting: the next flush of any file then finds it on
    // its way (a hint; Flush below still waits for it).
    void StartFlush() const {
#if defined(__linux__)
        if (fd >= 0) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    }
    bool Flush(std::string& error) {
        if (::fsync(fd) != 0) {
            error = "cannot flush " + path->string() + ": " + ErrnoText(errno);
            Drop();
            return false;
        }
        const int closing = fd;
        fd = -1;
        if (::close(closing) != 0) {
            error = "cannot close " + path->string() + ": " + ErrnoText(errno);
            ::unlink(path->c_str());
            return false;
        }
        return true;
    }
    // After a crash `target` holds either its old or its new text, never a mix: the text
    // was flushed first. The rename itself is made durable by one flush of the folder
    // after all the renames of a commit.
    bool ReplaceOver(const fs::path& target, std::string& error) {
        if (::rename(path->c_str(), target.c_str()) != 0) {
            error = "cannot replace " + target.string() + ": " + ErrnoText(errno);
            ::unlink(path->c_str());
            return false;
        }
        return true;
    }
    void Drop() {
        if (fd >= 0) ::close(fd);
        fd = -1;
        if (path) ::unlink(path->c_str());
    }
};

void FlushFolder(const fs::path& dir) {
    const int dirFd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);  // best effort: the renames are already visible
        ::close(dirFd);
    }
}

enum class ReadResult { Ok, Missing, Failed };

ReadResult ReadSmallFile(const fs::path& path, std::string& text, std::string& error) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found) return ReadResult::Missing;
    if (ec) {
        error = ec.message();
        return ReadResult::Failed;
    }
    if (status.type() != fs::file_type::regular) {
        error = "not a regular file";
        return ReadResult::Failed;
    }
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) {
        error = ec.message();
        return ReadResult::Failed;
    }
    if (size > kMaxFileBytes) {
        error = "too large (" + std::to_string(size) + " bytes)";
        return ReadResult::Failed;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open";
        return ReadResult::Failed;
    }
    text.assign(static_cast<size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(size));
    text.resize(static_cast<size_t>(in.gcount()));
    if (in.bad()) {
        error = "read error";
        return ReadResult::Failed;
    }
    return ReadResult::Ok;
}

// Moves saved progress we cannot use aside, under a name no earlier one holds, so nothing
// overwrites it. Empty when it could not be moved (then `why` says why).
fs::path SetAside(const fs::path& file, std::string& why) {
    std::error_code ec;
    for (int n = 1; n <= 99; ++n) {
        fs::path aside = WithSuffix(file, ".corrupt");
        if (n > 1) aside += "." + std::to_string(n);
        if (fs::symlink_status(aside, ec).type() != fs::file_type::not_found) continue;
        fs::rename(file, aside, ec);
        if (ec) {
            why = ec.message();
            return {};
        }
        return aside;
    }
    why = "99 earlier copies are in the way";
    return {};
}

}  // namespace

namespace {
// Room for the keys and text of a save far larger than the game's (a dozen keys).
constexpr size_t kRoomKeys = 16, kRoomKeyChars = 48, kRoomTextBytes = 4096;
}  // namespace

PreferenceStore::PreferenceStore(std::filesystem::path file, Writes writes)
    : file_(std::move(file)),
      writes_(kBackgroundWrites || (writes != Writes::Background && writes != Writes::Ordered) ? writes : Writes::Now) {
    folder_ = file_.parent_path();
    fileTmp_ = WithSuffix(file_, ".tmp");
    backup_ = WithSuffix(file_, ".bak");
    backupTmp_ = WithSuffix(backup_, ".tmp");
    Values made;
    for (size_t i = 0; i < kRoomKeys; ++i) {
        std::string key(kRoomKeyChars, ' ');
        key += std::to_string(i);
        made.emplace(std::move(key), 0);
    }
    while (!made.empty()) spareNodes_.push_back(made.extract(made.begin()));
    spareNodes_.reserve(2 * kRoomKeys);
    undo_.resize(kRoomKeys);
    for (Undo& u : undo_) u.key.reserve(kRoomKeyChars);
    text_.reserve(kRoomTextBytes);
    Load();
}

PreferenceStore::~PreferenceStore() {
    if (!writerStarted_) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;  // the writer finishes what is pending first
    }
    wake_.notify_all();
    pthread_join(writer_, nullptr);
    heldReport_.Tell();
}

PreferenceStore::Transaction::Transaction(PreferenceStore& store)
    : store_(store), mark_(store.undoUsed_), outerMark_(store.innerMark_) {
    ++store_.transactionDepth_;
    store_.innerMark_ = mark_;
}

PreferenceStore::Transaction::~Transaction() {
    if (!open_) return;
    // Latest first, so a key changed again in a nested transaction ends at its oldest value.
    Values& values = store_.values_;
    for (size_t i = store_.undoUsed_; i-- > mark_;) {
        const Undo& u = store_.undo_[i];
        if (u.existed) {
            values.insert_or_assign(u.key, u.value);
        } else if (auto it = values.find(u.key); it != values.end()) {
            store_.spareNodes_.push_back(values.extract(it));
        }
    }
    store_.undoUsed_ = mark_;
    store_.innerMark_ = outerMark_;
    if (--store_.transactionDepth_ == 0) store_.dirty_ = false;
}

bool PreferenceStore::Transaction::Commit() {
    if (!open_) return false;
    open_ = false;
    // A nested commit leaves its undo entries to the enclosing transaction.
    store_.innerMark_ = outerMark_;
    if (--store_.transactionDepth_ > 0) return true;  // the outermost commit writes
    store_.undoUsed_ = 0;
    if (!store_.dirty_) return !store_.unsaved_ && store_.savingEnabled_;
    return store_.Save();
}

void PreferenceStore::Remember(const std::string& key, Values::const_iterator at) {
    if (transactionDepth_ == 0) return;
    for (size_t i = innerMark_; i < undoUsed_; ++i)
        if (undo_[i].key == key) return;
    if (undoUsed_ == undo_.size()) undo_.emplace_back();
    Undo& u = undo_[undoUsed_++];
    u.key.assign(key);
    u.existed = at != values_.end();
    u.value = u.existed ? at->second : 0;
}

void PreferenceStore::Insert(const std::string& key, int value) {
    if (spareNodes_.empty()) {
        values_.emplace(key, value);
        return;
    }
    Values::node_type node = std::move(spareNodes_.back());
    spareNodes_.pop_back();
    node.key().assign(key);
    node.mapped() = value;
    values_.insert(std::move(node));
}

bool PreferenceStore::HasKey(const std::string& key) const { return values_.count(key) != 0; }

int PreferenceStore::GetInt(const std::string& key, int fallback) const {
    const auto it = values_.find(key);
    return it == values_.end() ? fallback : it->second;
}

void PreferenceStore::SetInt(const std::string& key, int value) {
    const auto it = values_.find(key);
    if (it != values_.end() && it->second == value && !unsaved_) return;
    Remember(key, it);
    if (it != values_.end())
        it->second = value;
    else
        Insert(key, value);
    Changed();
}

void PreferenceStore::DeleteKey(const std::string& key) {
    const auto it = values_.find(key);
    if (it == values_.end()) {
        if (!unsaved_) return;
    } else {
        Remember(key, it);
        spareNodes_.push_back(values_.extract(it));
    }
    Changed();
}

bool PreferenceStore::Changed() {
    dirty_ = true;
    return transactionDepth_ > 0 || Save();
}

void PreferenceStore::Report(const std::string& message) {
    problems_.push_back(message);
    Log::Warning(message);
}

void PreferenceStore::Load() {
    std::string text;
    std::string error;
    std::string damage;
    const ReadResult read = ReadSmallFile(file_, text, error);
    if (read == ReadResult::Ok) {
        damage = Parse(text, values_);
        if (damage.empty()) return;
    } else if (read == ReadResult::Failed) {
        damage = "cannot be read: " + error;
    }

    const fs::path& backup = backup_;
    std::string message;
    if (read == ReadResult::Missing) {
        // No file and no backup is a first run. A backup alone means the file was lost
        // outside a write of ours (a write replaces the file before the backup).
        if (!fs::exists(fs::symlink_status(backup))) return;
        message = "Preferences file " + file_.string() + " is missing; ";
    } else {
        message = "Preferences file " + file_.string() + (read == ReadResult::Failed ? " " : " is damaged (") +
                  damage + (read == ReadResult::Failed ? "; " : "); ");
        std::string why;
        const fs::path aside = SetAside(file_, why);
        if (aside.empty()) {
            values_.clear();
            savingEnabled_ = false;
            Report(message + "it could not be moved aside (" + why +
                   "), so nothing is saved in this run, to leave it as it is");
            return;
        }
        message += "kept it as " + aside.string() + "; ";
    }

    std::string backupText;
    std::string backupError;
    const ReadResult backupRead = ReadSmallFile(backup, backupText, backupError);
    const std::string backupDamage = backupRead == ReadResult::Ok ? Parse(backupText, values_) : std::string();
    if (backupRead == ReadResult::Ok && backupDamage.empty()) {
        Report(message + "restored " + std::to_string(values_.size()) + " values from the backup " +
               backup.string());
        dirty_ = true;
        Save();  // the main file is good again
        return;
    }
    values_.clear();
    if (backupRead == ReadResult::Missing) {
        message += "there is no backup";
    } else {
        message += "the backup " + backup.string() +
                   (backupRead == ReadResult::Failed ? " cannot be read (" + backupError + ")"
                                                     : " is damaged too (" + backupDamage + ")");
        std::string why;
        const fs::path aside = SetAside(backup, why);
        if (!aside.empty()) {
            message += ", kept it as " + aside.string();
        } else {
            savingEnabled_ = false;
            Report(message + " and could not be moved aside (" + why +
                   "), so nothing is saved in this run, to leave it as it is");
            return;
        }
    }
    Report(message + "; starting with empty preferences");
}

bool PreferenceStore::Save() {
    dirty_ = false;
    unsaved_ = true;
    if (!savingEnabled_) return false;
    if (writes_ == Writes::None) {
        unsaved_ = false;
        return true;
    }
    Serialize(values_, text_);
    if (writes_ == Writes::Now) {
        WriteReport report;
        unsaved_ = !WriteState(text_, report);
        report.Tell();
        return !unsaved_;
    }
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (writes_ == Writes::Ordered) TellWritten(lock);
        if (!writerStarted_) writerStarted_ = pthread_create(&writer_, nullptr, &WriterEntry, this) == 0;
        if (writerStarted_) {
            pendingText_.swap(text_);  // the writer's last buffer comes back for the next save
            pending_ = true;
        }
    }
    if (!writerStarted_) {  // no thread to be had: written at once
        WriteReport report;
        unsaved_ = !WriteState(text_, report);
        report.Tell();
        return !unsaved_;
    }
    wake_.notify_all();
    // Ordered writes serve headless runs, whose frames never sleep: the writer goes first,
    // up to its first flush, so that where both threads share one core the disk works while
    // this thread plays on, not after it stops to wait. (A window's frames wait for the
    // screen, which gives the writer its turn without costing the frame.)
    if (writes_ == Writes::Ordered) sched_yield();
    // A failed write is logged (by the writer, or for ordered writes at the next commit or
    // Flush) and retried with the next commit.
    unsaved_ = false;
    return true;
}

void PreferenceStore::WriteReport::Tell() const {
    if (!error.empty()) Log::Error(error);
    if (!warning.empty()) Log::Warning(warning);
}

bool PreferenceStore::WriteState(const std::string& text, WriteReport& report) {
    std::error_code ec;
    const fs::path& dir = folder_;
    if (!dir.empty() && !fs::is_directory(dir, ec)) {
        fs::create_directories(dir, ec);
        if (ec) {
            report.error = "Could not save preferences to " + file_.string() + ": cannot create folder " +
                           dir.string() + " (" + ec.message() + "); keeping the values in memory";
            return false;
        }
    }
    // Both files' texts are on disk before either is renamed, so at any moment each holds
    // a complete state; the backup is replaced after the file, never instead of it.
    std::string error, backupError;
    auto failed = [&] {
        report.error = "Could not save preferences to " + file_.string() + ": " + error +
                       "; keeping the values in memory";
        return false;
    };
    TempFile primary, backup;
    if (!primary.Write(fileTmp_, text, error)) return failed();
    bool backedUp = backup.Write(backupTmp_, text, backupError);
    if (backedUp) backup.StartFlush();
    if (!primary.Flush(error)) {
        backup.Drop();
        return failed();
    }
    backedUp = backedUp && backup.Flush(backupError);
    if (!primary.ReplaceOver(file_, error)) {
        if (backedUp) ::unlink(backupTmp_.c_str());
        return failed();
    }
    backedUp = backedUp && backup.ReplaceOver(backup_, backupError);
    FlushFolder(folder_);
    if (!backedUp) report.warning = "Could not back up preferences: " + backupError;
    Persist::SaveWritten();
    return true;
}

void* PreferenceStore::WriterEntry(void* store) {
    static_cast<PreferenceStore*>(store)->WriterLoop();
    return nullptr;
}

void PreferenceStore::WriterLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    std::string text;
    WriteReport report;
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || pending_; });
        if (!pending_) break;  // stopping with nothing left to write
        text.swap(pendingText_);
        pending_ = false;
        writing_ = true;
        lock.unlock();
        report.error.clear();
        report.warning.clear();
        const bool ok = WriteState(text, report);
        if (writes_ == Writes::Background) report.Tell();
        lock.lock();
        if (writes_ == Writes::Ordered) std::swap(heldReport_, report);
        writing_ = false;
        lastWriteOk_ = ok;
        idle_.notify_all();
    }
}

void PreferenceStore::TellWritten(std::unique_lock<std::mutex>& lock) {
    idle_.wait(lock, [this] { return !pending_ && !writing_; });
    if (heldReport_.error.empty() && heldReport_.warning.empty()) return;
    // Logged with the lock let go: a sink may do anything, a save included.
    WriteReport report;
    std::swap(report, heldReport_);
    if (!lastWriteOk_) unsaved_ = true;  // as after a write at once: the next change retries
    lock.unlock();
    report.Tell();
    lock.lock();
}

bool PreferenceStore::Flush() {
    if (writes_ == Writes::Now || !writerStarted_) return !unsaved_;
    std::unique_lock<std::mutex> lock(mutex_);
    if (writes_ == Writes::Ordered) {
        TellWritten(lock);
        return lastWriteOk_;
    }
    idle_.wait(lock, [this] { return !pending_ && !writing_; });
    return lastWriteOk_;
}

std::filesystem::path DefaultDataDir(std::string_view appName) {
    const std::string app(appName);
    // Relative XDG paths are invalid by the XDG rules and are ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') return fs::path(xdg) / app;
    if (const char* home = std::getenv("HOME"); home && home[0] != '\0') {
        return fs::path(home) / ".local" / "share" / app;
    }
    return fs::path(".") / (app + "-data");
}

}  // namespace tints
