/*
 * Writes the placed track objects as one JSON document. WriteTrackDump has FormatTrackDump build
 * the whole text in memory, and that walks the tree under BG_Parent through DumpSubtree. The
 * output file is opened only once the text is complete.
 */
#include "app/TrackDump.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "game/GameManager.h"
#include "track/Spring_Jump.h"

namespace tints {

namespace {

bool IsRoadPanel(const GameManager& gm, const GameObject* obj) {
    return std::any_of(gm.List_BgPannels.begin(), gm.List_BgPannels.end(),
                       [obj](const Ref<GameObject>& p) { return p.Get() == obj; });
}

void DumpSubtree(const GameManager& gm, const GameObject& obj, const std::string& parentPath, JsonWriter& json) {
    for (const auto& child : obj.Children()) {
        const GameObject& o = *child;
        // A destroyed object is left out together with its whole subtree, because the recursion
        // below is skipped too.
        if (o.IsDestroyed()) continue;
        const std::string path = parentPath + "/" + o.Name();
        json.LineBreak().BeginObject();
        json.Field("name", o.Name());
        json.Field("path", path);
        json.Field("active", o.ActiveSelf());
        json.Field("position", o.Position());
        json.Field("euler", o.EulerAngles());
        if (const Spring_Jump* sj = o.GetComponent<Spring_Jump>()) {
            json.Field("Jump_Pos", sj->Jump_Pos);
            json.Field("InfusedJumpSpeed", sj->InfusedJumpSpeed);
            json.Field("InfusedJumpPower", sj->InfusedJumpPower);
            json.Field("LastJump", sj->LastJump);
        }
        // Both ends are world z values: a panel at z -10 that ends at 0 gets length 10.
        if (IsRoadPanel(gm, &o)) json.Field("length", gm.PanelEnd(o) - o.Position().z);
        json.EndObject();
        DumpSubtree(gm, o, path, json);
    }
}

}  // namespace

void FormatTrackDump(const GameManager& gm, JsonWriter& json) {
    json.Clear();
    json.BeginObject();
    json.Field("level", gm.Level);
    json.Field("finRoadDist", gm.finRoadDist);
    json.Field("finDist", gm.finDist);
    json.Key("objects").BeginArray();
    // Without a root the array stays empty and the document is still complete JSON.
    if (const GameObject* root = gm.BG_Parent.Get()) DumpSubtree(gm, *root, root->Name(), json);
    json.LineBreak().EndArray();
    json.EndObject();
}

bool WriteTrackDump(const GameManager& gm, const std::string& path, std::string& error) {
    JsonWriter json;
    FormatTrackDump(gm, json);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = "--dump-track: cannot create '" + path + "': " + std::strerror(errno);
        return false;
    }
    const std::string& text = json.Text();
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fputc('\n', f) != EOF;
    // fclose stands left of && so that the file is closed even after a failed write, and an error
    // while flushing the last bytes counts as a failure as well.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) error = "--dump-track: cannot write '" + path + "'";
    return ok;
}

}  // namespace tints
