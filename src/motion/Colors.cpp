// Colour cycling: every crossing blends both characters, their trails and the
// ground paint under them to the next pair of palette colours. The blend first
// pulls both characters towards the mixture of the new pair, then separates them.
#include <string>

#include "audio/Audio.h"
#include "game/GameManager.h"
#include "platform/Log.h"
#include "platform/Time.h"

namespace tints {

namespace {

// Entry i of a palette. A palette shorter than the indices the cycle reaches
// wraps round instead of reading past its end; an empty one gives no colour.
MaterialRef PaletteEntry(const std::vector<MaterialRef>& palette, int i, const char* name, bool& warned) {
    const int size = static_cast<int>(palette.size());
    if (size > 0 && i < size && palette[static_cast<size_t>(i)]) return palette[static_cast<size_t>(i)];
    MaterialRef m = size > 0 ? palette[static_cast<size_t>(i % size)] : nullptr;
    if (!warned) {
        warned = true;
        Log::Warning(std::string("ColorChange: palette ") + name + " has " + Num(size) + " entries, index " +
                     Num(i) + (m ? " wraps round" : " has no colour; colours kept"));
    }
    return m;
}

}  // namespace

void GameManager::ColorChange() {
    if (OndulateStep == 1) loopsFinished += 1;

    // The last entry of cm_1 is never chosen: the index runs 0 .. n-2 and back.
    const int n = static_cast<int>(cm_1.size());
    cId = cId < n - 2 ? cId + 1 : 0;
    cId = Clamp(cId, 0, n > 0 ? n - 1 : 0);
    Audio::Chime(cId);

    if (ColorL) ColorL.Stop();  // the new blend starts from wherever this one stopped

    MaterialRef end1, end2;
    if (ColorType == 1) {
        const int j = cId < n - 2 ? cId + 1 : 0;
        end1 = PaletteEntry(cm_Rainbow, cId, "cm_Rainbow", paletteWarned);
        end2 = PaletteEntry(cm_Rainbow, j, "cm_Rainbow", paletteWarned);
    } else {
        end1 = PaletteEntry(cm_1, cId, "cm_1", paletteWarned);
        end2 = PaletteEntry(cm_2, cId, "cm_2", paletteWarned);
    }
    if (!end1 || !end2) return;
    ColorL = StartRoutine(ColorLerp(end1, end2));
}

Routine GameManager::ColorLerp(MaterialRef ColorEnd1, MaterialRef ColorEnd2) {
    if (!ColorEnd1 || !ColorEnd2 || !Char1Mat || !Char2Mat || !Char1bMat || !Char2bMat) co_return;
    static constexpr const char* kEmission = "_EmissionColor";
    static constexpr const char* kGloss = "_Glossiness";
    constexpr float kThresh = 0.35f;

    // Start from the materials as they are now, so a replaced blend carries on.
    float g = 0;
    MidBlend_Color = Lerp(ColorEnd1->GetColor(), ColorEnd2->GetColor(), 0.5f);
    MidBlend_eColor = Lerp(ColorEnd1->GetColor(kEmission), ColorEnd2->GetColor(kEmission), 0.5f);
    c1_Color = Char1bMat->GetColor();
    c1_Color.a = 1;
    c2_Color = Char2bMat->GetColor();
    c2_Color.a = 1;
    tMidBlend_Color = MidBlend_Color;
    t1_Color = Char1Mat->GetColor();
    t2_Color = Char2Mat->GetColor();
    c1_eColor = Char1bMat->GetColor(kEmission);
    c2_eColor = Char2bMat->GetColor(kEmission);
    t1_eColor = Char1Mat->GetColor(kEmission);
    t2_eColor = Char2Mat->GetColor(kEmission);

    for (;;) {
        // Checked before the increment: the last step applied has g >= 1 and
        // writes the exact new colours.
        if (g >= 1) co_return;
        g += Time::DeltaTime() * ColorLerpSpeed;
        const Color end1 = ColorEnd1->GetColor(), end2 = ColorEnd2->GetColor();
        const Color e1 = ColorEnd1->GetColor(kEmission), e2 = ColorEnd2->GetColor(kEmission);
        if (g < kThresh) {
            const float u = 2 * g;
            // The trail side keeps whatever alpha a jump fade gives it.
            t1_Color.a = Char1Mat->GetColor().a;
            tMidBlend_Color.a = Char1Mat->GetColor().a;
            t2_Color.a = Char2Mat->GetColor().a;
            Char1Mat->SetColor(Lerp(t1_Color, tMidBlend_Color, u));
            Char1bMat->SetColor(Lerp(c1_Color, MidBlend_Color, u));
            Char2Mat->SetColor(Lerp(t2_Color, tMidBlend_Color, u));
            Char2bMat->SetColor(Lerp(c2_Color, MidBlend_Color, u));
            Char1bMat->SetColor(kEmission, Lerp(c1_eColor, MidBlend_eColor, u));
            Char2bMat->SetColor(kEmission, Lerp(c2_eColor, MidBlend_eColor, u));
            Char1Mat->SetColor(kEmission, Lerp(t1_eColor, MidBlend_eColor, u));
            Char2Mat->SetColor(kEmission, Lerp(t2_eColor, MidBlend_eColor, u));
            Char1bMat->SetFloat(kGloss, Lerp(Char1bMat->GetFloat(kGloss), 0.88f, u));
            Char2bMat->SetFloat(kGloss, Lerp(Char2bMat->GetFloat(kGloss), 0.88f, u));
        } else {
            const float w = 2 * (g - kThresh);
            t1_Color = Color{end1.r, end1.g, end1.b, Char1Mat->GetColor().a};
            t2_Color = Color{end2.r, end2.g, end2.b, Char2Mat->GetColor().a};
            Char1Mat->SetColor(Lerp(tMidBlend_Color, t1_Color, w));
            Char1bMat->SetColor(Lerp(MidBlend_Color, end1, w));
            Char2Mat->SetColor(Lerp(tMidBlend_Color, t2_Color, w));
            Char2bMat->SetColor(Lerp(MidBlend_Color, end2, w));
            Char1bMat->SetColor(kEmission, Lerp(MidBlend_eColor, e1, w));
            Char1Mat->SetColor(kEmission, Lerp(MidBlend_eColor, e1, w));
            Char2bMat->SetColor(kEmission, Lerp(MidBlend_eColor, e2, w));
            Char2Mat->SetColor(kEmission, Lerp(MidBlend_eColor, e2, w));
        }

        // Ground paint: the road under the pair shows its paint in the new pair (the
        // characters paint channels 0 and 1). Over ground that takes no paint no road
        // follows the blend; in the air the last road under the pair goes on following it.
        if (PlayerPivot) {
            const std::optional<RayHit> probe =
                Physics::Raycast(PlayerPivot->Position() + Vec3::Up() * 0.5f, -Vec3::Up(), 1, CollisionLayers);
            hit = probe ? *probe : RayHit{};
            if (probe && probe->object && probe->object->GetComponent<MeshRenderer>())
                GroundSplat = probe->object->GetComponent<PaintableSurface>();
        }
        if (PaintableSurface* ground = GroundSplat.Get()) {
            ground->channelColors[0] = Lerp(Char1bMat->GetColor(), end1, g);
            ground->channelColors[1] = Lerp(Char2bMat->GetColor(), end2, g);
        }
        co_await NextFrame{};
    }
}

}  // namespace tints
