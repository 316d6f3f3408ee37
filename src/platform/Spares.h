#pragma once

// Things made ahead, at a level reset, so that running frames take them instead of
// allocating, and that come back when their user goes.

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace tints {

// One shelf per kind for the process: engines in tests may run on other threads, hence
// the lock. Never destroyed, so users that outlive static destruction can still hand
// theirs back.
template <class T>
struct SpareShelf {
    std::mutex mutex;
    std::vector<std::shared_ptr<T>> waiting;
    size_t keep = 0;

    static SpareShelf& Of() {
        static SpareShelf* shelf = new SpareShelf;
        return *shelf;
    }
    int Count() {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<int>(waiting.size());
    }
    // Back on the shelf if nobody else still uses it and the shelf has room.
    void GiveBack(std::shared_ptr<T>&& thing) {
        if (!thing || thing.use_count() != 1) return;
        std::lock_guard<std::mutex> lock(mutex);
        if (waiting.size() < keep) waiting.push_back(std::move(thing));
    }
};

}  // namespace tints
