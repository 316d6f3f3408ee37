// The tutorial markers of the default scene (see Tutorials.cpp).
#pragma once

#include <string>
#include <vector>

namespace tints::content {

struct TutorialMarker {
    int level;
    std::string name;  // holds "ON" where the player should be holding
    float z;           // world z along the level's track
};

const std::vector<TutorialMarker>& TutorialMarkers();

}  // namespace tints::content
