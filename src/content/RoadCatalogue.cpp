/*
 * Reads a road name by plain text matching and never rejects one: an unknown length counts as 1,
 * an empty name keeps the defaults.
 */
#include "content/RoadCatalogue.h"

namespace tints::content {

RoadShape ParseRoadName(std::string_view name) {
    RoadShape s;
    if (const size_t comma = name.find(','); comma != std::string_view::npos) {
        const std::string_view len = name.substr(comma + 1);
        s.lengthScale = len == "0.5" ? 0.5f : len == "1.5" ? 1.5f : 1.0f;
        name = name.substr(0, comma);
    }
    if (!name.empty() && name[0] == 'b') {
        // "b1", "b0.5", "b1.5": the number is the length.
        const std::string_view len = name.substr(1);
        // Overwrites any factor taken from a comma suffix.
        s.lengthScale = len == "0.5" ? 0.5f : len == "1.5" ? 1.5f : 1.0f;
        s.first = s.second = 'b';
        return s;
    }
    if (!name.empty()) s.first = s.second = name[0];
    // "2-3,0.5" arrives here as "2-3", giving '2', '3' and 0.5.
    if (name.size() >= 3 && name[1] == '-') s.second = name[2];
    return s;
}

}  // namespace tints::content
