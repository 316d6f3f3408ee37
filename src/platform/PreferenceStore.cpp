#include "platform/PreferenceStore.h"

#include <fcntl.h>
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

std::string EncodeKey(std::string_view key) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(key.size());
    for (unsigned char c : key) {
        if (NeedsEscape(c)) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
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

std::string Serialize(const Values& values) {
    std::string text(kHeader);
    text += '\n';
    for (const auto& [key, value] : values) {
        text += EncodeKey(key);
        text += '=';
        text += std::to_string(value);
        text += '\n';
    }
    char trailer[64];
    std::snprintf(trailer, sizeof trailer, "%zu %016llx\n", values.size(),
                  static_cast<unsigned long long>(Fnv1a64(text)));
    text += kTrailer;
    text += trailer;
    return text;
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

// Temp file in the same folder, fsync, rename over `target`, fsync the folder: after a
// crash at any point `target` holds either its old or its new text, never a mix.
bool WriteDurably(const fs::path& target, std::string_view text, std::string& error) {
    const fs::path tmp = WithSuffix(target, ".tmp");
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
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
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) {
        error = "cannot flush " + tmp.string() + ": " + ErrnoText(errno);
        ::close(fd);
        ::unlink(tmp.c_str());
        return false;
    }
    if (::close(fd) != 0) {
        error = "cannot close " + tmp.string() + ": " + ErrnoText(errno);
        ::unlink(tmp.c_str());
        return false;
    }
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        error = "cannot replace " + target.string() + ": " + ErrnoText(errno);
        ::unlink(tmp.c_str());
        return false;
    }
    fs::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);  // best effort: the rename is already visible
        ::close(dirFd);
    }
    return true;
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

// Moves a damaged file aside so nobody overwrites it; returns where it went.
std::string SetAside(const fs::path& file) {
    const fs::path aside = WithSuffix(file, ".corrupt");
    std::error_code ec;
    fs::rename(file, aside, ec);
    if (ec) return "could not move it aside (" + ec.message() + ")";
    return "kept it as " + aside.string();
}

}  // namespace

PreferenceStore::PreferenceStore(std::filesystem::path file) : file_(std::move(file)) { Load(); }

bool PreferenceStore::HasKey(const std::string& key) const { return values_.count(key) != 0; }

int PreferenceStore::GetInt(const std::string& key, int fallback) const {
    const auto it = values_.find(key);
    return it == values_.end() ? fallback : it->second;
}

void PreferenceStore::SetInt(const std::string& key, int value) {
    auto [it, inserted] = values_.try_emplace(key, value);
    if (!inserted) {
        if (it->second == value && !unsaved_) return;
        it->second = value;
    }
    Save();
}

void PreferenceStore::DeleteKey(const std::string& key) {
    if (values_.erase(key) == 0 && !unsaved_) return;
    Save();
}

void PreferenceStore::Load() {
    std::string text;
    std::string error;
    switch (ReadSmallFile(file_, text, error)) {
        case ReadResult::Missing:
            return;  // first run
        case ReadResult::Failed:
            Log::Warning("Preferences file " + file_.string() + " cannot be read (" + error +
                         "); starting with empty preferences");
            return;
        case ReadResult::Ok:
            break;
    }
    const std::string damage = Parse(text, values_);
    if (damage.empty()) {
        goodText_ = std::move(text);
        haveGoodFile_ = true;
        return;
    }

    std::string message =
        "Preferences file " + file_.string() + " is damaged (" + damage + "); " + SetAside(file_) + "; ";
    const fs::path backup = WithSuffix(file_, ".bak");
    std::string backupText;
    std::string backupError;
    const ReadResult backupRead = ReadSmallFile(backup, backupText, backupError);
    const std::string backupDamage =
        backupRead == ReadResult::Ok ? Parse(backupText, values_) : std::string();
    if (backupRead == ReadResult::Ok && backupDamage.empty()) {
        Log::Warning(message + "restored " + std::to_string(values_.size()) + " values from the backup " +
                     backup.string());
        Save();  // the main file is good again; the backup stays as it is
        return;
    }
    values_.clear();
    if (backupRead == ReadResult::Missing) {
        message += "there is no backup";
    } else if (backupRead == ReadResult::Failed) {
        message += "the backup " + backup.string() + " cannot be read (" + backupError + ")";
    } else {
        const fs::path aside = WithSuffix(backup, ".corrupt");
        std::error_code ec;
        fs::rename(backup, aside, ec);
        message += "the backup " + backup.string() + " is damaged too (" + backupDamage + ")";
        if (!ec) message += ", kept it as " + aside.string();
    }
    Log::Warning(message + "; starting with empty preferences");
}

void PreferenceStore::Save() {
    unsaved_ = true;
    std::error_code ec;
    const fs::path dir = file_.parent_path();
    if (!dir.empty() && !fs::is_directory(dir, ec)) {
        fs::create_directories(dir, ec);
        if (ec) {
            Log::Error("Could not save preferences to " + file_.string() + ": cannot create folder " +
                       dir.string() + " (" + ec.message() + "); keeping the values in memory");
            return;
        }
    }
    const std::string text = Serialize(values_);
    std::string backupError;
    const bool backedUp = !haveGoodFile_ || WriteDurably(WithSuffix(file_, ".bak"), goodText_, backupError);
    std::string error;
    if (!WriteDurably(file_, text, error)) {
        Log::Error("Could not save preferences to " + file_.string() + ": " + error +
                   "; keeping the values in memory");
        return;
    }
    if (!backedUp) Log::Warning("Could not back up preferences: " + backupError);
    goodText_ = text;
    haveGoodFile_ = true;
    unsaved_ = false;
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
