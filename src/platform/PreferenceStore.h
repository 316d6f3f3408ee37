#pragma once
// Saved integer settings (coins, level, ...) in one small text file.
//
// Every change is durable and atomic. A change outside a Transaction is a transaction of
// its own; inside one, every change lands in one write at Commit, all of them or none.
// A write puts the whole state into two temporary files in the same folder, one for the
// real file and one for "<file>.bak", flushes both to disk, renames them over the two
// files, the real one first, and flushes the folder once: three flushes a commit, which
// the disk takes in two rounds. After a crash at any moment each of the two files holds
// a complete state, the old one or the new one, and the backup never holds less than the
// last complete state but one.
//
// The file ends in a trailer with the entry count and a checksum, so a cut-off or damaged
// file is recognised on load. Saved progress that cannot be used, damaged or unreadable
// (permission denied, over the size cap, not a regular file), is never overwritten: it is
// moved aside as "<file>.corrupt" (".corrupt.2", ... when that name is taken), the store
// falls back to the backup, or to an empty store, and the reason is in Problems() and in
// the log. A file that cannot be moved aside turns saving off for the store's lifetime,
// so nothing replaces it. A failed write (read-only folder, full disk) logs an error and
// keeps the values in memory; the next change retries.
//
// Background writes (Writes::Background) hand the durable write to a writer thread, so a
// commit costs the caller the text of a small file and no flush; the writer always writes
// the newest committed state, and Flush() or the destructor waits for it. Ordered writes
// (Writes::Ordered) use the same writer one commit at a time: a commit first waits for the
// one before it, and a failed write is told on the caller's thread at the next commit or
// Flush(), so a replay logs the same lines at the same points every run. Builds without
// threads write at once instead. Nothing here throws. Use one store from one thread.
//
// File format (text; keys percent-encode '%', '=' and control bytes):
//   tints-preferences 1
//   <key>=<value>            one line per key, sorted by key
//   end <count> <checksum>   count of entries, FNV-1a 64 of all bytes before this line, hex

#include <pthread.h>

#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Threads.h"

namespace tints {

class PreferenceStore {
public:
    enum class Writes {
        Now,         // the caller waits for the disk (tools, tests)
        Background,  // a writer thread waits for it (the window: no flush on the frame thread)
        Ordered,     // the writer, one commit after another (headless runs: the same log every run)
        None,        // nothing is written: the level tools' runs, whose folder is thrown away
    };

    // True when this build can write in the background (a build without threads cannot).
    static constexpr bool kBackgroundWrites = kHaveThreads;

    // Loads the file if it exists; the folder is created on the first write.
    explicit PreferenceStore(std::filesystem::path file, Writes writes = Writes::Now);
    ~PreferenceStore();  // waits for a background write
    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;

    // Groups changes into one durable write:
    //   PreferenceStore::Transaction t(store);
    //   store.SetInt("Tints_Coins", coins); store.SetInt("Tints_Level", level + 1);
    //   t.Commit();
    // Reads see the changes at once. A transaction destroyed without Commit undoes its
    // changes. Transactions nest; only the outermost Commit writes.
    class Transaction {
    public:
        explicit Transaction(PreferenceStore& store);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        // False when the state could not be written (it stays in memory, the next commit
        // retries) or saving is off. With a writer thread, true means handed over.
        bool Commit();

    private:
        PreferenceStore& store_;
        size_t mark_;       // this transaction's first undo entry
        size_t outerMark_;  // the enclosing one's, back in force when this one ends
        bool open_ = true;
    };

    bool HasKey(const std::string& key) const;
    int GetInt(const std::string& key, int fallback = 0) const;
    void SetInt(const std::string& key, int value);
    // No-op for a missing key.
    void DeleteKey(const std::string& key);
    // Waits until every commit is on disk; false when the last write failed.
    bool Flush();

    const std::filesystem::path& File() const { return file_; }
    // False when saved progress that could not be read is in the way: nothing is written.
    bool SavingEnabled() const { return savingEnabled_; }
    // What went wrong while loading (damaged or unreadable files, where they were kept),
    // one sentence each, for the player's terminal; also in the log.
    const std::vector<std::string>& Problems() const { return problems_; }

private:
    using Values = std::map<std::string, int, std::less<>>;
    void Load();
    void Report(const std::string& message);
    bool Changed();
    bool Save();
    // What a write went wrong with, for the log: at most an error and a warning.
    struct WriteReport {
        std::string error, warning;
        void Tell() const;
    };
    bool WriteState(const std::string& text, WriteReport& report);
    void WriterLoop();
    static void* WriterEntry(void* store);
    // Ordered writes: waits for the writer, then logs what its last write reported.
    void TellWritten(std::unique_lock<std::mutex>& lock);
    // Notes a key's value before its first change inside the innermost transaction.
    void Remember(const std::string& key, Values::const_iterator at);
    void Insert(const std::string& key, int value);

    std::filesystem::path file_;
    // Beside file_, made once: a save builds no paths.
    std::filesystem::path folder_, fileTmp_, backup_, backupTmp_;
    Values values_;
    // A commit allocates nothing once these have room (a save in a running frame, the
    // level's end, costs the disk and no heap): new keys take spare map nodes, a
    // transaction's undo list keeps its entries, the text keeps its buffer.
    std::vector<Values::node_type> spareNodes_;
    struct Undo {
        std::string key;
        int value = 0;
        bool existed = false;
    };
    std::vector<Undo> undo_;  // entries past undoUsed_ wait with their key's room
    size_t undoUsed_ = 0;
    size_t innerMark_ = 0;  // the innermost open transaction's first entry
    std::string text_;
    int transactionDepth_ = 0;
    bool dirty_ = false;  // values_ differ from the last committed state
    // The last write failed: the next change retries even when it changes nothing.
    bool unsaved_ = false;
    bool savingEnabled_ = true;
    std::vector<std::string> problems_;

    // Background writes: the newest committed text waits here for the writer.
    Writes writes_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::string pendingText_;  // guarded by mutex_
    bool pending_ = false;     // guarded by mutex_
    bool writing_ = false;     // guarded by mutex_
    bool lastWriteOk_ = true;  // guarded by mutex_
    bool stop_ = false;        // guarded by mutex_
    WriteReport heldReport_;   // guarded by mutex_: an ordered write's, until told
    // Started by the first commit that needs it, not before: until then the process may
    // have no other thread, and malloc and shared_ptr skip their locks. A bare pthread,
    // so that starting it in a frame (the level's end) takes nothing from the heap.
    pthread_t writer_{};
    bool writerStarted_ = false;
};

// The per-user folder for the app's files: $XDG_DATA_HOME/<app>, else
// $HOME/.local/share/<app>, else ./<app>-data.
std::filesystem::path DefaultDataDir(std::string_view appName);

}  // namespace tints
