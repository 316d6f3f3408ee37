#pragma once
// Saved integer settings (coins, level, ...) in one small text file.
//
// Every change is written at once and atomically: a temporary file in the same folder is
// written, flushed to disk and renamed over the real one, after the previous good file was
// copied to "<file>.bak". The file ends in a trailer with the entry count and a checksum,
// so a cut-off or damaged file is recognised on load. A damaged file is kept as
// "<file>.corrupt", reported with a warning, and the store falls back to the backup copy,
// or to an empty store when that is damaged too. A failed write (read-only folder, full
// disk) logs an error and keeps the values in memory; the last good file stays as it was.
// Nothing here throws. A change costs two small flushed writes: save at level ends and
// the like, never per frame. Not thread-safe: use one store from one thread.
//
// File format (text; keys percent-encode '%', '=' and control bytes):
//   tints-preferences 1
//   <key>=<value>            one line per key, sorted by key
//   end <count> <checksum>   count of entries, FNV-1a 64 of all bytes before this line, hex

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace tints {

class PreferenceStore {
public:
    // Loads the file if it exists; the folder is created on the first write.
    explicit PreferenceStore(std::filesystem::path file);

    bool HasKey(const std::string& key) const;
    int GetInt(const std::string& key, int fallback = 0) const;
    void SetInt(const std::string& key, int value);
    // No-op for a missing key.
    void DeleteKey(const std::string& key);
    const std::filesystem::path& File() const { return file_; }

private:
    void Load();
    void Save();

    std::filesystem::path file_;
    std::map<std::string, int, std::less<>> values_;
    // The text of the file on disk when it is known to be good; the next save backs it up.
    std::string goodText_;
    bool haveGoodFile_ = false;
    // The file on disk is older than values_ (a write failed): retry on the next change.
    bool unsaved_ = false;
};

// The per-user folder for the app's files: $XDG_DATA_HOME/<app>, else
// $HOME/.local/share/<app>, else ./<app>-data.
std::filesystem::path DefaultDataDir(std::string_view appName);

}  // namespace tints
