#pragma once
// How hair generation reads the fur's maps at a hair root. Every operation gets the source face
// index, the root's barycentric coordinates and the root point; a mapper without the map (or
// with it switched off) answers the neutral value noted.
#include "standins/quon/QuonMath.h"

class HairMapper {
public:
    // Length factor; 1 without a map. `v` is the hair's bend direction.
    virtual float mapLength(int face, const QUtils::Vector& bary, const QUtils::Vector& root,
                            const QUtils::Vector& v) = 0;
    // Bend direction; the interpolated normal n (not normalised) without a map.
    virtual QUtils::Vector mapDirection(int face, const QUtils::Vector& bary,
                                        const QUtils::Vector& root, const QUtils::Vector& n,
                                        const QUtils::Vector verts[3]) = 0;
    // Initial direction; n without a map.
    virtual QUtils::Vector mapInitialDirection(int face, const QUtils::Vector& bary,
                                               const QUtils::Vector& root, const QUtils::Vector& n,
                                               const QUtils::Vector verts[3]) = 0;
    // Bend, gravity, density and thickness factors; 1 without a map.
    virtual float mapBend(int face, const QUtils::Vector& bary, const QUtils::Vector& root,
                          const QUtils::Vector& n) = 0;
    virtual float mapGravity(int face, const QUtils::Vector& bary, const QUtils::Vector& root,
                             const QUtils::Vector& n) = 0;
    virtual float mapDensity(int face, const QUtils::Vector& bary, const QUtils::Vector& root,
                             const QUtils::Vector& n) = 0;
    virtual float mapThickness(int face, const QUtils::Vector& bary, const QUtils::Vector& root,
                               const QUtils::Vector& n) = 0;

protected:
    ~HairMapper() = default;
};
