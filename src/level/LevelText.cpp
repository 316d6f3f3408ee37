// Level selection: which block of the level text the current level plays, and
// how that block becomes rows.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>

#include "game/GameManager.h"
#include "game/TextUtil.h"
#include "platform/Log.h"

namespace tints {

// Turns the level text into rows for the current level. FormationSpawn splits the text into
// blocks, picks one by level number or, past the last level, through the repeating after-sequence
// list, then stores its rows in strPub3_Level and their number in PanelCount. FloatParse accepts
// whole numbers only and gives -1 for anything else, so a parsed -1 looks the same as a failure.
float GameManager::FloatParse(const std::string& text) {
    int v = 0;
    aflVar = ParseInt32(text, v) ? static_cast<float>(v) : -1.0f;
    return aflVar;
}

void GameManager::FormationSpawn() {
    if (!SpawnTxt) {
        // Without a level text there is nothing to play: the manager stops itself.
        SetEnabled(false);
        strPub3_Level.clear();
        PanelCount = 0;
        return;
    }
    // Wide arithmetic: a damaged save may hold any level number.
    const int64_t wideLevel = 2 * static_cast<int64_t>(Level) - 1;
    // Level blocks sit at the odd indexes of the split text: 7 parts hold levels 1 to 3 at 1, 3
    // and 5.
    c_Level = static_cast<int>(std::clamp<int64_t>(wideLevel, INT_MIN, INT_MAX));

    strPub1_AllLevels = SplitKeep(*SpawnTxt, sep_Lvl);
    const int B = static_cast<int>(strPub1_AllLevels.size());
    const int H = B / 2;
    const std::string* chosen = &strPub1_AllLevels[static_cast<size_t>(Clamp(c_Level, 0, B - 1))];

    if (c_Level >= B - 1 && AfterSequenceTxt) {
        strArr2 = SplitKeep(*AfterSequenceTxt, sepA_Values);
        const int S = static_cast<int>(strArr2.size());
        const double k = static_cast<double>(Level) - 1 - H;
        const double q = std::floor(k / S);
        // Floor keeps p within 0 to S - 1 even for a negative k. With H 3 and S 2, levels 4, 5 and
        // 6 give 0, 1 and 0.
        const int p = static_cast<int>(k - q * S);
        const int64_t fromH = static_cast<int64_t>(Level) - H;
        Log::Info("loopVal: " + Num(p) + " ,Lvl: " + Num(Level) + " ,c_Lvl: " + Num(c_Level) + " ,strArr2: " + Num(S) +
                  " ,arrStr1/2: " + Num(H) + " ,num1: " + Num(fromH) + " ,num2: " + Num(S) +
                  " ,num3: " + Num(static_cast<double>(fromH) / S / S) + " ,num4: " +
                  Num(static_cast<int64_t>(std::floor(static_cast<double>(fromH) / S))));

        int entry = 0;
        int64_t v = 0;
        if (p >= 0 && p < S && ParseInt32(strArr2[static_cast<size_t>(p)], entry)) {
            v = 2 * static_cast<int64_t>(entry) - 1;
            // An entry outside the text leaves chosen on the last part, where the clamp above put
            // it.
            if (v >= 0 && v < B) chosen = &strPub1_AllLevels[static_cast<size_t>(v)];
        }
        varInt = static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
        Log::Info("AfterSeq: Lvl: " + Num(Level) + " ,c_Lvl: " + Num(c_Level) + " - [lvl]: " + Num(v / 2 + 1) +
                  " ,varInt: " + Num(v) + " ,arrId: " + Num(fromH) + " ,arrLenght: " + Num(B) +
                  " -- Level Str:" + *chosen);
    }

    // Empty rows count too: a trailing separator adds one to PanelCount.
    strPub3_Level = SplitKeep(RemoveChars(*chosen, " \r\nx"), sepC_Roads);
    PanelCount = static_cast<int>(strPub3_Level.size());
}

}  // namespace tints
