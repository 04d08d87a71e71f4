/*
 * Test helpers that read what a scene shows: one names the scenery's visible decorations in child
 * order, and the other finds the first child of a given type.
 */
#pragma once

#include "animated/TavolexBackground.h"
#include "assets/SongVote.h"
#include "assets/SongVotingHeadline.h"
#include "assets/SoundboardGFX.h"
#include "assets/SoundboardHeadline.h"
#include "assets/Sun.h"
#include "assets/TavolexStift.h"
#include "assets/TwitterAccessory.h"
#include "assets/TwitterHeadline.h"
#include "assets/TwitterScheissHaus.h"

#include <memory>
#include <string>

// The scenery's decorations that are visible, by short name in display order: what a person
// sees of a state.
inline std::string visibleDecorations(const TavolexBackground& scenery) {
    std::string out;
    for (const auto& child : scenery.children()) {
        const platform::DisplayObject* d = child.get();
        // The first cast that matches gives the name, so a class deriving from two listed types
        // gets the earlier one. Children of any other type give null.
        const char* name = dynamic_cast<const SunnySun*>(d)             ? "sun"
                           : dynamic_cast<const TavolexStift*>(d)       ? "pen"
                           : dynamic_cast<const TwitterScheissHaus*>(d) ? "outhouse"
                           : dynamic_cast<const TwitterAccessory*>(d)   ? "bird"
                           : dynamic_cast<const TwitterHeadline*>(d)    ? "feedHeadline"
                           : dynamic_cast<const SongVote*>(d)           ? "songs"
                           : dynamic_cast<const SongVotingHeadline*>(d) ? "songHeadline"
                           : dynamic_cast<const SoundboardGFX*>(d)      ? "sounds"
                           : dynamic_cast<const SoundboardHeadline*>(d) ? "soundHeadline"
                                                                        : nullptr;
        // Only named, visible children count, joined by single spaces: for example, a visible sun
        // and song list give "sun songs".
        if (name && d->visible()) out += out.empty() ? name : std::string(" ") + name;
    }
    return out;
}

// The child of `parent` of type T, or null.
template <class T>
std::shared_ptr<T> childOfType(const platform::DisplayObjectContainer& parent) {
    // Only the first match in child order is returned; later children of the same type are never
    // seen.
    for (const auto& child : parent.children())
        if (auto t = std::dynamic_pointer_cast<T>(child)) return t;
    // This is reached when no child matches, including when the container is empty.
    return nullptr;
}
