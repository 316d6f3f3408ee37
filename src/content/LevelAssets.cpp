/*
 * Settles two texts independently, so one may come from a file while the other is built in.
 * LoadLevelTexts fixes one directory for both, then Load tries at most one file per text through
 * ReadTextFile and takes the compiled copy if that read fails. Nothing is kept between calls, so
 * each call reads again.
 */
#include "content/LevelAssets.h"

#include <fstream>
#include <system_error>

#include "platform/Log.h"

namespace tints::content {

namespace fs = std::filesystem;

bool ReadTextFile(const fs::path& path, std::string& out, std::string& error) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        error = "not a readable file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot be opened";
        return false;
    }
    std::string text;
    char buf[8192];
    // A short last chunk makes read fail, yet gcount still holds its bytes: 10000 bytes arrive as
    // 8192, then 1808, then 0 ends the loop.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        text.append(buf, static_cast<size_t>(in.gcount()));
        // Checked per chunk, so an oversized file stops early; exactly 4194304 bytes still passes.
        if (text.size() > kMaxTextBytes) {
            error = "is larger than " + std::to_string(kMaxTextBytes / (1024 * 1024)) + " MB";
            return false;
        }
    }
    if (in.bad()) {
        error = "could not be read to the end";
        return false;
    }
    // Reached only after a complete read; on failure the caller's text stays untouched.
    out = std::move(text);
    return true;
}

fs::path FindAssetsDir() {
    std::error_code ec;
    std::vector<fs::path> candidates;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && !exe.empty()) {
        const fs::path dir = exe.parent_path();
        candidates = {dir / "assets", dir / ".." / "assets", dir / ".." / ".." / "assets"};
    }
    // The sole candidate when the executable link cannot be read.
    candidates.push_back(fs::current_path(ec) / "assets");
    for (const fs::path& c : candidates)
        if (fs::is_regular_file(c / "levels.txt", ec)) return c.lexically_normal();
    return {};
}

namespace {

// One text: the override file, else the asset file, else the built-in copy.
std::shared_ptr<const std::string> Load(const std::string& overrideFile, const fs::path& assetFile,
                                        std::string_view builtin, const char* what, std::string& from) {
    std::string text, error;
    if (!overrideFile.empty()) {
        if (ReadTextFile(overrideFile, text, error)) {
            from = overrideFile;
            return std::make_shared<const std::string>(std::move(text));
        }
        // A failed override goes straight to the built-in copy; the asset file is not tried.
        Log::Error(std::string(what) + " " + overrideFile + " " + error + ": playing the built-in copy");
    } else if (!assetFile.empty()) {
        if (ReadTextFile(assetFile, text, error)) {
            from = assetFile.string();
            return std::make_shared<const std::string>(std::move(text));
        }
        Log::Warning(std::string(what) + " " + assetFile.string() + " " + error + ": playing the built-in copy");
    }
    from = "built-in";
    return std::make_shared<const std::string>(builtin);
}

}  // namespace

LevelTexts LoadLevelTexts(const std::string& levelsFile, const std::string& afterSeqFile,
                          const std::string& assetsDir) {
    fs::path dir = assetsDir.empty() ? FindAssetsDir() : fs::path(assetsDir);
    LevelTexts t;
    // An empty dir must give an empty path: joined with the name it would become a relative file,
    // and Load would try it and warn.
    t.levels = Load(levelsFile, dir.empty() ? fs::path() : dir / "levels.txt", BuiltinLevelText(), "Level text",
                    t.levelsFrom);
    // The search looked for levels.txt only, so this list may be absent there; Load then warns and
    // uses the built-in one.
    t.afterSequence = Load(afterSeqFile, dir.empty() ? fs::path() : dir / "after_sequence.txt",
                           BuiltinAfterSequence(), "After-sequence list", t.afterSequenceFrom);
    return t;
}

}  // namespace tints::content
