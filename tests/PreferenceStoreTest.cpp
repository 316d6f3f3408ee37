#include "platform/PreferenceStore.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/Log.h"

namespace tints {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteAll(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

fs::path Sibling(const fs::path& file, const char* suffix) {
    fs::path p = file;
    p += suffix;
    return p;
}

class PreferenceStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() / ("tints-prefs-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        file_ = dir_ / "prefs.txt";
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
    fs::path file_;
};

TEST_F(PreferenceStoreTest, ValuesAndAwkwardKeysSurviveANewInstance) {
    const std::pair<std::string, int> entries[] = {
        {"Tints_Coins", 1250},      {"Tints_Level", 7},         {"with=equals", -1},
        {"line\nbreak\r", INT_MAX}, {"100%", INT_MIN},          {"", 0},
        {"end 1 0000", 3},          {"gr\xC3\xBC\xC3\x9F", 42},
    };
    const fs::path nested = dir_ / "a" / "b" / "prefs.txt";  // folders are created on demand
    {
        LogCapture capture;
        PreferenceStore store(nested);
        for (const auto& [key, value] : entries) store.SetInt(key, value);
        EXPECT_TRUE(capture.Lines().empty()) << capture.Text();
    }
    LogCapture capture;
    PreferenceStore store(nested);
    for (const auto& [key, value] : entries) {
        EXPECT_TRUE(store.HasKey(key)) << key;
        EXPECT_EQ(store.GetInt(key, 99), value) << key;
    }
    EXPECT_FALSE(store.HasKey("missing"));
    EXPECT_EQ(store.GetInt("missing"), 0);
    EXPECT_EQ(store.GetInt("missing", -5), -5);
    EXPECT_EQ(store.File(), nested);
    EXPECT_TRUE(capture.Lines().empty()) << capture.Text();
}

TEST_F(PreferenceStoreTest, DeletedKeysStayDeleted) {
    {
        PreferenceStore store(file_);
        store.SetInt("keep", 1);
        store.SetInt("drop", 2);
        store.DeleteKey("drop");
        store.DeleteKey("never-there");
        EXPECT_FALSE(store.HasKey("drop"));
    }
    PreferenceStore store(file_);
    EXPECT_FALSE(store.HasKey("drop"));
    EXPECT_EQ(store.GetInt("keep"), 1);
}

// A file damaged on disk (cut off by a crash mid-write, or altered) is set aside as
// .corrupt and the previous good version comes back from the backup.
TEST_F(PreferenceStoreTest, DamagedFileIsKeptAsideAndTheBackupRestored) {
    {
        PreferenceStore store(file_);
        store.SetInt("A", 1);
        store.SetInt("B", 2);
        store.SetInt("C", 3);  // the backup holds the last complete state: A, B and C
    }
    const std::string good = ReadAll(file_);
    const std::string backup = ReadAll(Sibling(file_, ".bak"));
    ASSERT_GT(good.size(), 30u);

    struct Damage {
        std::string name;
        std::function<std::string(std::string)> apply;
    };
    std::vector<Damage> damages;
    for (size_t cut : {size_t{0}, size_t{1}, size_t{12}, size_t{20}, good.size() / 2, good.size() - 17,
                       good.size() - 2, good.size() - 1}) {
        damages.push_back(
            {"cut at " + std::to_string(cut), [cut](std::string t) { return t.substr(0, cut); }});
    }
    damages.push_back({"changed value", [](std::string t) {
                           t[t.find("C=3") + 2] = '4';
                           return t;
                       }});
    damages.push_back({"extra line", [](std::string t) { return t + "D=4\n"; }});
    damages.push_back({"binary junk", [](std::string) { return std::string("\0\x01\xff\n=\n", 6); }});

    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        const std::string damaged = damage.apply(good);
        WriteAll(file_, damaged);
        WriteAll(Sibling(file_, ".bak"), backup);
        fs::remove(Sibling(file_, ".corrupt"));

        LogCapture capture;
        PreferenceStore store(file_);
        EXPECT_EQ(store.GetInt("A"), 1);
        EXPECT_EQ(store.GetInt("B"), 2);
        EXPECT_EQ(store.GetInt("C"), 3);
        ASSERT_EQ(capture.Lines().size(), 1u) << capture.Text();
        EXPECT_EQ(store.Problems().size(), 1u);
        EXPECT_EQ(capture.Lines()[0].first, LogLevel::Warning);
        EXPECT_TRUE(capture.Contains(file_.string())) << capture.Text();
        EXPECT_TRUE(capture.Contains("backup")) << capture.Text();
        EXPECT_EQ(ReadAll(Sibling(file_, ".corrupt")), damaged);

        // The restored values were written back: the next start is clean.
        LogCapture second;
        PreferenceStore again(file_);
        EXPECT_EQ(again.GetInt("B"), 2);
        EXPECT_TRUE(second.Lines().empty()) << second.Text();
    }
}

TEST_F(PreferenceStoreTest, GarbageWithoutUsableBackupStartsEmpty) {
    struct Case {
        const char* name;
        std::optional<std::string> backup;
        const char* expect;
    };
    const Case cases[] = {
        {"no backup", std::nullopt, "no backup"},
        {"damaged backup", std::string("tints-preferences 1\nA=1\n"), "damaged too"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        WriteAll(file_, "Coins: lots\n");
        if (c.backup) WriteAll(Sibling(file_, ".bak"), *c.backup);

        LogCapture capture;
        {
            PreferenceStore store(file_);
            EXPECT_FALSE(store.HasKey("A"));
            ASSERT_EQ(capture.Lines().size(), 1u) << capture.Text();
            EXPECT_EQ(capture.Lines()[0].first, LogLevel::Warning);
            EXPECT_TRUE(capture.Contains(c.expect)) << capture.Text();
            EXPECT_TRUE(capture.Contains("starting with empty preferences")) << capture.Text();
            store.SetInt("A", 5);
            store.SetInt("A", 6);  // the backup slot now holds a good copy again
        }
        EXPECT_EQ(ReadAll(Sibling(file_, ".corrupt")), "Coins: lots\n");
        if (c.backup) {
            EXPECT_EQ(ReadAll(Sibling(file_, ".bak.corrupt")), *c.backup);
        }
        PreferenceStore store(file_);
        EXPECT_EQ(store.GetInt("A"), 6);
        EXPECT_EQ(capture.Lines().size(), 1u) << capture.Text();
    }
}

TEST_F(PreferenceStoreTest, FailedWriteKeepsValuesInMemoryAndTheOldFile) {
    {
        PreferenceStore store(file_);
        store.SetInt("Tints_Coins", 10);
    }
    const std::string before = ReadAll(file_);
    // Root ignores permission bits, so the write is made to fail with a directory where
    // the temporary file must go.
    fs::create_directory(Sibling(file_, ".tmp"));

    PreferenceStore store(file_);
    {
        LogCapture capture;
        store.SetInt("Tints_Coins", 20);
        store.SetInt("Tints_Level", 3);
        EXPECT_EQ(store.GetInt("Tints_Coins"), 20);
        EXPECT_EQ(store.GetInt("Tints_Level"), 3);
        ASSERT_FALSE(capture.Lines().empty());
        EXPECT_EQ(capture.Lines()[0].first, LogLevel::Error);
        EXPECT_TRUE(capture.Contains("Could not save preferences to " + file_.string())) << capture.Text();
    }
    EXPECT_EQ(ReadAll(file_), before);
    EXPECT_EQ(PreferenceStore(file_).GetInt("Tints_Coins"), 10);

    // Once writing works again, the next change saves everything held in memory; setting a
    // value it already holds counts as a change while the file is behind.
    fs::remove(Sibling(file_, ".tmp"));
    store.SetInt("Tints_Level", 3);
    PreferenceStore reloaded(file_);
    EXPECT_EQ(reloaded.GetInt("Tints_Coins"), 20);
    EXPECT_EQ(reloaded.GetInt("Tints_Level"), 3);
}

// Both temporary files are written before either is renamed: a write that fails on one of
// them must replace neither file where the real file's failed, and only the real file where
// the backup's failed.
TEST_F(PreferenceStoreTest, AFailedTemporaryFileReplacesOnlyWhatWasWrittenWhole) {
    struct Case {
        const char* blocked;  // the temporary file that cannot be made
        LogLevel level;
        const char* message;
        bool fileIsNew;
    };
    for (const Case& c : {Case{".tmp", LogLevel::Error, "Could not save preferences to ", false},
                          Case{".bak.tmp", LogLevel::Warning, "Could not back up preferences", true}}) {
        SCOPED_TRACE(c.blocked);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        PreferenceStore(file_).SetInt("Tints_Coins", 10);
        const std::string before = ReadAll(file_);
        ASSERT_EQ(ReadAll(Sibling(file_, ".bak")), before);
        fs::create_directory(Sibling(file_, c.blocked));  // root ignores permission bits
        {
            LogCapture capture;
            PreferenceStore(file_).SetInt("Tints_Coins", 20);
            EXPECT_TRUE(capture.Contains(c.level, c.message)) << capture.Text();
        }
        EXPECT_EQ(PreferenceStore(file_).GetInt("Tints_Coins"), c.fileIsNew ? 20 : 10);
        EXPECT_EQ(ReadAll(Sibling(file_, ".bak")), before);
        // Nothing is left behind but the blocking folder.
        EXPECT_FALSE(fs::exists(Sibling(file_, c.fileIsNew ? ".tmp" : ".bak.tmp")));
    }
}

TEST_F(PreferenceStoreTest, FolderThatCannotBeCreatedLogsAnError) {
    WriteAll(dir_ / "blocker", "a file, not a folder");
    const fs::path file = dir_ / "blocker" / "prefs.txt";
    LogCapture capture;
    PreferenceStore store(file);
    store.SetInt("x", 1);
    EXPECT_EQ(store.GetInt("x"), 1);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, file.string())) << capture.Text();
}

TEST_F(PreferenceStoreTest, ATransactionWritesAllItsChangesOnceOrNone) {
    PreferenceStore store(file_);
    store.SetInt("Tints_Coins", 500);
    store.SetInt("Tints_Level", 7);
    {
        PreferenceStore::Transaction landing(store);
        store.SetInt("Tints_Coins", 519);
        EXPECT_EQ(store.GetInt("Tints_Coins"), 519);  // reads see the change at once
        {
            PreferenceStore::Transaction inner(store);
            store.SetInt("Tints_Level", 8);
            EXPECT_TRUE(inner.Commit());  // nested: waits for the outer commit
        }
        EXPECT_EQ(PreferenceStore(file_).GetInt("Tints_Coins"), 500) << "written before the commit";
        EXPECT_TRUE(landing.Commit());
    }
    PreferenceStore committed(file_);
    EXPECT_EQ(committed.GetInt("Tints_Coins"), 519);
    EXPECT_EQ(committed.GetInt("Tints_Level"), 8);
    // The backup holds the same complete state, not the one before it.
    EXPECT_EQ(ReadAll(Sibling(file_, ".bak")), ReadAll(file_));

    {
        PreferenceStore::Transaction abandoned(store);
        store.SetInt("Tints_Coins", 1);
        store.DeleteKey("Tints_Level");
    }  // no commit: undone
    EXPECT_EQ(store.GetInt("Tints_Coins"), 519);
    EXPECT_EQ(store.GetInt("Tints_Level"), 8);
    EXPECT_EQ(PreferenceStore(file_).GetInt("Tints_Coins"), 519);
}

// Nested transactions undo by themselves: an abandoned inner one puts back only its own
// changes (keys it added go again), an abandoned outer one everything since it began.
TEST_F(PreferenceStoreTest, AnAbandonedTransactionUndoesItsOwnChangesNewKeysIncluded) {
    PreferenceStore store(file_);
    store.SetInt("a", 1);
    {
        PreferenceStore::Transaction outer(store);
        store.SetInt("a", 2);
        store.SetInt("b", 3);
        {
            PreferenceStore::Transaction inner(store);
            store.SetInt("a", 4);
            store.SetInt("c", 5);
            store.DeleteKey("b");
        }
        EXPECT_EQ(store.GetInt("a"), 2);
        EXPECT_EQ(store.GetInt("b"), 3);
        EXPECT_FALSE(store.HasKey("c"));
        {
            PreferenceStore::Transaction inner(store);
            store.SetInt("a", 6);
            store.SetInt("d", 7);
            EXPECT_TRUE(inner.Commit());
        }
        EXPECT_EQ(store.GetInt("a"), 6);
    }
    EXPECT_EQ(store.GetInt("a"), 1);
    EXPECT_FALSE(store.HasKey("b"));
    EXPECT_FALSE(store.HasKey("d"));

    // More keys than the store keeps room for, and long ones, still save.
    for (int i = 0; i < 40; ++i) store.SetInt("key" + std::to_string(i) + std::string(i, 'x'), i);
    PreferenceStore reread(file_);
    EXPECT_EQ(reread.GetInt("a"), 1);
    EXPECT_EQ(reread.GetInt("key39" + std::string(39, 'x')), 39);
    EXPECT_FALSE(reread.HasKey("b"));
}

TEST_F(PreferenceStoreTest, SavedProgressThatCannotBeReadIsKeptAsideNeverOverwritten) {
    struct Case {
        const char* name;
        std::function<void()> make;  // puts an unreadable preferences file in place
        const char* reason;
    };
    const Case cases[] = {
        {"over the size cap", [&] { WriteAll(file_, std::string(2 << 20, 'x')); }, "too large"},
        {"a folder", [&] { fs::create_directory(file_); }, "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        c.make();
        WriteAll(Sibling(file_, ".corrupt"), "an older damaged save");  // must survive too
        LogCapture capture;
        {
            PreferenceStore store(file_);
            ASSERT_EQ(store.Problems().size(), 1u) << capture.Text();
            EXPECT_NE(store.Problems()[0].find(c.reason), std::string::npos) << store.Problems()[0];
            EXPECT_NE(store.Problems()[0].find(".corrupt.2"), std::string::npos) << store.Problems()[0];
            EXPECT_TRUE(capture.Contains(LogLevel::Warning, file_.string())) << capture.Text();
            EXPECT_TRUE(store.SavingEnabled());
            store.SetInt("Tints_Coins", 19);
        }
        EXPECT_EQ(ReadAll(Sibling(file_, ".corrupt")), "an older damaged save");
        EXPECT_TRUE(fs::exists(Sibling(file_, ".corrupt.2")));
        EXPECT_EQ(PreferenceStore(file_).GetInt("Tints_Coins"), 19);
    }

    // With no free name to move it to, the file stays where it is and nothing is saved.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    WriteAll(file_, "tints-preferences 1\nTints_Coins=500\n");  // cut off: no trailer
    WriteAll(Sibling(file_, ".corrupt"), "old");
    for (int n = 2; n <= 99; ++n) WriteAll(Sibling(file_, (".corrupt." + std::to_string(n)).c_str()), "old");
    LogCapture capture;
    PreferenceStore store(file_);
    EXPECT_FALSE(store.SavingEnabled());
    ASSERT_EQ(store.Problems().size(), 1u);
    EXPECT_NE(store.Problems()[0].find("nothing is saved"), std::string::npos) << store.Problems()[0];
    store.SetInt("Tints_Coins", 19);
    EXPECT_EQ(ReadAll(file_), "tints-preferences 1\nTints_Coins=500\n");
}

// The restore saves from inside the constructor, before a writer thread would start: every
// way of writing must come through it with the file back on disk.
TEST_F(PreferenceStoreTest, AMissingOrDamagedFileComesBackFromItsBackupWhateverTheWrites) {
    using W = PreferenceStore::Writes;
    for (const W writes : {W::Now, W::Background, W::Ordered}) {
        for (const bool damaged : {false, true}) {
            SCOPED_TRACE(std::string(writes == W::Now ? "now" : writes == W::Background ? "background" : "ordered") +
                         (damaged ? ", damaged" : ", missing"));
            fs::remove_all(dir_);
            {
                PreferenceStore store(file_);
                store.SetInt("Tints_Level", 4);
            }
            if (damaged)
                WriteAll(file_, "garbage\n");
            else
                fs::remove(file_);
            LogCapture capture;
            {
                PreferenceStore store(file_, writes);
                EXPECT_EQ(store.GetInt("Tints_Level"), 4);
                EXPECT_TRUE(store.Flush());
            }
            EXPECT_TRUE(capture.Contains(LogLevel::Warning, damaged ? "damaged" : "missing")) << capture.Text();
            EXPECT_EQ(PreferenceStore(file_).GetInt("Tints_Level"), 4);
        }
    }
}

TEST_F(PreferenceStoreTest, WritesOnTheWriterThreadLandAndAreWaitedFor) {
    for (const auto writes : {PreferenceStore::Writes::Background, PreferenceStore::Writes::Ordered}) {
        SCOPED_TRACE(writes == PreferenceStore::Writes::Background ? "background" : "ordered");
        fs::remove_all(dir_);
        {
            PreferenceStore store(file_, writes);
            for (int level = 1; level <= 20; ++level) {
                PreferenceStore::Transaction landing(store);
                store.SetInt("Tints_Coins", level * 10);
                store.SetInt("Tints_Level", level + 1);
                EXPECT_TRUE(landing.Commit());
            }
            EXPECT_TRUE(store.Flush());
            PreferenceStore onDisk(file_);
            EXPECT_EQ(onDisk.GetInt("Tints_Coins"), 200);
            EXPECT_EQ(onDisk.GetInt("Tints_Level"), 21);
            store.SetInt("Tints_Coins", 7);
        }  // the destructor waits for the last one
        EXPECT_EQ(PreferenceStore(file_).GetInt("Tints_Coins"), 7);
        EXPECT_EQ(ReadAll(Sibling(file_, ".bak")), ReadAll(file_));

        // A failed write says so through Flush.
        PreferenceStore store(file_, writes);
        fs::create_directory(Sibling(file_, ".tmp"));
        LogCapture capture;
        store.SetInt("Tints_Coins", 8);
        EXPECT_FALSE(store.Flush());
        EXPECT_TRUE(capture.Contains(LogLevel::Error, "Could not save preferences")) << capture.Text();
    }
}

// A replay must log the same lines at the same points: each ordered write's failure is told
// on the caller's thread, by the next commit (which waits for the write before it) or by
// Flush, never by the writer whenever the disk answers; none is folded into a later one.
TEST_F(PreferenceStoreTest, OrderedWritesTellEachFailureOnTheCallersThreadAtTheNextCommit) {
    // Without threads (the browser) ordered writes are written at once, and told at once.
    if (!PreferenceStore::kBackgroundWrites) GTEST_SKIP() << "no writer thread in this build";
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<std::thread::id> loggedOn;
    const int sink = Log::AddSink([&](LogLevel, std::string_view) { loggedOn.push_back(std::this_thread::get_id()); });
    LogCapture capture;
    {
        PreferenceStore store(file_, PreferenceStore::Writes::Ordered);
        store.SetInt("Tints_Coins", 1);
        ASSERT_TRUE(store.Flush());
        fs::create_directory(Sibling(file_, ".tmp"));  // every write from here on fails

        store.SetInt("Tints_Coins", 2);
        EXPECT_TRUE(capture.Lines().empty()) << capture.Text();
        store.SetInt("Tints_Coins", 3);  // waits for the write of 2 and tells its failure
        EXPECT_EQ(capture.Lines().size(), 1u) << capture.Text();
        EXPECT_FALSE(store.Flush());  // the write of 3
        EXPECT_EQ(capture.Lines().size(), 2u) << capture.Text();
        EXPECT_FALSE(store.Flush());  // told once
        EXPECT_EQ(capture.Lines().size(), 2u) << capture.Text();

        // The next change retries even with a value the store holds, as after a write at once.
        fs::remove(Sibling(file_, ".tmp"));
        store.SetInt("Tints_Coins", 3);
        store.SetInt("Tints_Level", 4);
        EXPECT_TRUE(store.Flush());
        fs::create_directory(Sibling(file_, ".tmp"));
        store.SetInt("Tints_Coins", 5);  // fails; told by the destructor
    }
    Log::RemoveSink(sink);
    ASSERT_EQ(capture.Lines().size(), 3u) << capture.Text();
    for (const auto& [level, text] : capture.Lines()) {
        EXPECT_EQ(level, LogLevel::Error);
        EXPECT_NE(text.find("Could not save preferences"), std::string::npos) << text;
    }
    for (const std::thread::id id : loggedOn) EXPECT_EQ(id, caller);
    PreferenceStore onDisk(file_);
    EXPECT_EQ(onDisk.GetInt("Tints_Coins"), 3);
    EXPECT_EQ(onDisk.GetInt("Tints_Level"), 4);
}

TEST_F(PreferenceStoreTest, AStoreThatWritesNothingKeepsItsValuesAndItsFolderEmpty) {
    PreferenceStore store(dir_ / "sub" / "prefs.txt", PreferenceStore::Writes::None);
    PreferenceStore::Transaction landing(store);
    store.SetInt("Tints_Level", 5);
    EXPECT_TRUE(landing.Commit());
    store.SetInt("Tints_Coins", 3);
    EXPECT_TRUE(store.Flush());
    EXPECT_EQ(store.GetInt("Tints_Level"), 5);
    EXPECT_EQ(store.GetInt("Tints_Coins"), 3);
    EXPECT_FALSE(fs::exists(dir_ / "sub"));
}

TEST(DefaultDataDir, FollowsXdgThenHomeThenWorkingFolder) {
    struct Case {
        const char* xdg;
        const char* home;
        fs::path expected;
    };
    const Case cases[] = {
        {"/data/xdg", "/home/u", "/data/xdg/Tints"},
        {"relative/xdg", "/home/u", "/home/u/.local/share/Tints"},  // relative XDG paths are invalid
        {nullptr, "/home/u", "/home/u/.local/share/Tints"},
        {nullptr, nullptr, "./Tints-data"},
    };
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    const char* oldHome = std::getenv("HOME");
    const std::optional<std::string> savedXdg = oldXdg ? std::optional<std::string>(oldXdg) : std::nullopt;
    const std::optional<std::string> savedHome = oldHome ? std::optional<std::string>(oldHome) : std::nullopt;
    auto set = [](const char* name, const char* value) {
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    };
    for (const Case& c : cases) {
        set("XDG_DATA_HOME", c.xdg);
        set("HOME", c.home);
        EXPECT_EQ(DefaultDataDir("Tints"), c.expected);
    }
    set("XDG_DATA_HOME", savedXdg ? savedXdg->c_str() : nullptr);
    set("HOME", savedHome ? savedHome->c_str() : nullptr);
}

}  // namespace
}  // namespace tints
