// Tutorial markers (IntroTuts) for levels 1 and 2, placed at world z along the tracks
// of assets/levels.txt. A marker whose name holds "ON" asks the player to be holding
// (twisting) from 7 units before it to 2 past it; any other marker asks for a release.
// Each one stands a little before the obstacle or arch it teaches: 6 units before a
// side block or an arch (a hold twists the pair inward within a few units), 9 before
// a centre block (the pair needs longer to come apart). A test builds both levels and
// checks every marker against the obstacle it precedes, so a level edit cannot leave
// the prompts behind.
#include "content/SceneKit.h"
#include "content/Tutorials.h"
#include "game/GameManager.h"

namespace tints::content {

const std::vector<TutorialMarker>& TutorialMarkers() {
    static const std::vector<TutorialMarker> markers = {
        // Level 1: side blocks at 40, 120, 240, the arch at 200; centre blocks at 80, 140, 260.
        {1, "ON_side1", 34},   {1, "release1", 71},  {1, "ON_side2", 114}, {1, "release2", 131},
        {1, "ON_arch", 194},   {1, "ON_side3", 234}, {1, "release3", 251},
        // Level 2: side blocks at 100, 217, the arch at 197; centre blocks at 120, 237.
        {2, "ON_side1", 94},   {2, "release1", 111}, {2, "ON_arch", 191},  {2, "ON_side2", 211},
        {2, "release2", 228},
    };
    return markers;
}

void BuildTutorials(GameManager& gm) {
    GameObject* tuts = Node(nullptr, "IntroTuts");
    for (const TutorialMarker& m : TutorialMarkers()) {
        const std::string level = std::to_string(m.level);
        GameObject* holder = tuts->FindChild(level);
        if (!holder) holder = Node(tuts, level);
        Node(holder, m.name, Vec3{0, 0, m.z});
    }
    gm.IntroTuts = tuts;
}

}  // namespace tints::content
