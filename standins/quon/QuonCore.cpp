/*
 * Keeps a list of irradiance-map owners, each paired with the map it made, and drives their
 * lifecycle. An owner registers once and is known by its list index. createIrradianceMaps asks
 * each owner still without a map for one. buildIrradianceMaps hands each existing map back to its
 * owner along with that index. deleteIrradianceMaps returns the maps to their owners and empties
 * the list. Lookups check the index range, and map lookups also check the enabled switch.
 */
#include "standins/quon/QuonCore.h"

#include <algorithm>

#include "irradiance/IrradianceMap.h"
#include "standins/quon/ShadingInterfaces.h"

namespace QUtils {

QuonCore::QuonCore() {
    // Points the sequence settings at the core's own ray server, so hooks that register primitives
    // through the settings reach this server.
    sequence_.rayServer = &rayServer_;
}

int QuonCore::registerIrradianceMapOwner(IrradianceMapOwner* owner) {
    if (!owner)
        return -1;
    // A linear search keeps one entry per owner, so registering an owner again answers its
    // existing index.
    for (size_t i = 0; i < maps_.size(); ++i)
        if (maps_[i].owner == owner)
            return static_cast<int>(i);
    maps_.push_back({owner, nullptr});
    return static_cast<int>(maps_.size() - 1);
}

IrradianceMapOwner* QuonCore::irradianceMapOwner(int index) const {
    if (index < 0 || index >= static_cast<int>(maps_.size()))
        return nullptr;
    return maps_[static_cast<size_t>(index)].owner;
}

IrradianceMap* QuonCore::getIrradianceMap(int index) const {
    if (!mapsEnabled_ || index < 0 || index >= static_cast<int>(maps_.size()))
        return nullptr;
    return maps_[static_cast<size_t>(index)].map;
}

void QuonCore::createIrradianceMaps() {
    for (OwnedMap& m : maps_)
        if (!m.map)
            m.map = m.owner->createMap(nullptr);
}

void QuonCore::buildIrradianceMaps() {
    for (size_t i = 0; i < maps_.size(); ++i) {
        if (!maps_[i].map)
            continue;
        IrradianceMapHolder holder;
        holder.map = maps_[i].map;
        holder.index = static_cast<int>(i);
        maps_[i].owner->buildMap(&holder);
    }
}

void QuonCore::deleteIrradianceMaps() {
    for (OwnedMap& m : maps_) {
        if (m.map)
            m.owner->deleteMap(m.map);
        m.map = nullptr;
    }
    maps_.clear();
}

bool QuonCore::irradianceMapRates(int& lowest, int& highest) const {
    bool any = false;
    for (const OwnedMap& m : maps_) {
        const IrradianceMapParams* p = m.map ? m.map->getParams() : nullptr;
        if (!p)
            continue;
        // Each map may give its two rates in either order: firstRate 0 and secondRate -3 give lo
        // -3 and hi 0.
        const int lo = std::min(p->firstRate, p->secondRate);
        const int hi = std::max(p->firstRate, p->secondRate);
        // The first map with params overwrites the caller's values instead of comparing with them.
        lowest = any ? std::min(lowest, lo) : lo;
        highest = any ? std::max(highest, hi) : hi;
        any = true;
    }
    return any;
}

} // namespace QUtils
