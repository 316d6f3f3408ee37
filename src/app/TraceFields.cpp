// The game's fields of every trace line (see Trace.h). To trace one more value, add one
// line at the end under your room's heading; keep names as the record spells them, so a
// trace reads like the code.
#include "app/Trace.h"
#include "audio/Audio.h"
#include "game/GameManager.h"

namespace tints {

namespace {
float LocalX(const Ref<GameObject>& obj) { return obj ? obj->LocalPosition().x : 0.0f; }
}  // namespace

void AddTraceFields(JsonWriter& json, const GameManager& gm) {
    json.Field("Level", gm.Level);
    json.Field("Moving", gm.Moving);
    json.Field("GameOver", gm.GameOver);
    json.Field("IntroAnim", gm.IntroAnim);
    json.Field("OndulateStep", gm.OndulateStep);
    json.Field("Jump", gm.Jump);
    json.Field("c_HP", gm.c_HP);
    json.Field("MoveSpeed", gm.MoveSpeed);
    json.Field("move_targetSpeed", gm.move_targetSpeed);
    json.Field("CoinsTotal", gm.CoinsTotal);
    json.Field("cId", gm.cId);
    json.Field("PlayerPivot", gm.PlayerPivot ? gm.PlayerPivot->Position() : Vec3{});
    json.Field("Char1_x", LocalX(gm.Char1));
    json.Field("Char2_x", LocalX(gm.Char2));
    json.Field("Char1M_x", LocalX(gm.Char1M));
    json.Field("Char2M_x", LocalX(gm.Char2M));

    // ---- motion/

    // ---- track/

    // ---- screens/, ads/, analytics/

    // ---- audio/: the sounds started this frame, the strongest vibration asked (0 none)
    json.Key("sfx").BeginArray();
    const AudioSystem* audio = AudioSystem::Current();
    if (audio)
        for (int i = 0; i < audio->ThisFrame().count; ++i) json.String(SfxName(audio->ThisFrame().started[i]));
    json.EndArray();
    json.Field("haptic", audio ? static_cast<int>(audio->ThisFrame().haptic) : 0);
}

}  // namespace tints
