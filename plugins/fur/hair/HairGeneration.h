#pragma once
// Hair generation: every hair of a fur object is computed on demand from its source face and
// its number within that face, so it is the same whenever, wherever and in whatever order it is
// asked for. Nothing is stored and nothing allocated: the routines write only the caller's
// arrays and may run in any number of threads at once.
//
// A hair draws from two random streams (plugins/fur/hair/HairRandomStream.h): the root stream,
// seeded from face + hair * 82093, places the root; the hair stream, seeded from
// face + hair * 84903249 (both in wrapping 32-bit arithmetic), draws, in this order, the
// density test, two direction offsets, the gravity, length and thickness variations and, with
// a cross-section frame, the frame's angle. A dropped hair draws nothing further; since every
// hair seeds its own streams, that affects no other hair.
#include <cstdint>

#include "plugins/fur/hair/HairGenerator.h"
#include "plugins/fur/hair/HairMapper.h"

namespace QUtils {

// Knot counts outside 2..100 that scene values may hold are brought into it before any array
// is sized or any hair generated.
constexpr int kMinKnots = 2;
constexpr int kMaxKnots = 100;
int clampNumKnots(int numKnots);

// Seeds of the two streams of hair `hair` on face `face` (wrapping 32-bit arithmetic).
int32_t hairRootSeed(int face, int hair);
int32_t hairStreamSeed(int face, int hair);

// The root of hair `hair` on face `face`, as barycentric weights of the face's vertices V0, V1,
// V2: uniform over the triangle. A pure function of its two integers.
Vector hairRootBarycentric(int face, int hair);

// Hair `hair` of face `face` (the source mesh's triangle index), grown from the face's three
// vertices and vertex normals in render space. knots receives gen.getNumKnots() points, root
// first; with both frameA and frameB given, each also receives that many vectors: at every
// knot two directions across the hair, perpendicular to it and to each other and as long as
// the hair's radius, carried along the hair without twisting (with only one of them given,
// neither is written). Answers 1 when the hair exists, 0 when it is dropped (the arrays are
// then partly written and must be ignored); a value that is not a number drops the hair at
// every test but the density test, where it keeps it.
int generateHair(HairGenerator& gen, HairMapper& mapper, int face, int hair, const Vector verts[3],
                 const Vector normals[3], Vector* knots, Vector* frameA, Vector* frameB);

// The loops over all hairs of a face generate them in batches of hairBatchSize(numKnots), whose
// knots and frames take at most kHairBatchVectors vectors (at least one hair a batch).
constexpr int kHairBatchVectors = 6 * kMaxKnots;
int hairBatchSize(int numKnots);

// Hairs first .. first + count - 1 of face `face`, each exactly as generateHair makes it: hair
// first + j in knots + j * n, and with both frame arrays given in frameA + j * n and
// frameB + j * n (n = gen.getNumKnots()); exists[j] is whether it exists (its arrays must be
// ignored when not). Answers how many exist. Faster than one call a hair: a hair's first
// draws are made beside the one before's later draws, and its frame is worked out beside the
// next one's, so that more sine calls and arithmetic run at once.
int generateHairs(HairGenerator& gen, HairMapper& mapper, int face, int first, int count,
                  const Vector verts[3], const Vector normals[3], Vector* knots, Vector* frameA,
                  Vector* frameB, bool* exists);

// Hairs first .. first + count - 1 of a moving face at its two times (the same draws), each
// time's arrays as generateHairs fills them, with frames only when all four frame arrays are
// given; exists[j] is whether hair first + j exists at both. Answers how many do. Each hair's
// draws are made once for both times.
int generateHairsAtTwoTimes(HairGenerator& gen, HairMapper& mapper, int face, int first, int count,
                            const HairTime& t0, const HairTime& t1, bool* exists);

// The hair coordinate of a point at fraction f along segment k (from knot k to knot k + 1):
// (k + f) / numKnots, so 0 at the root and (numKnots - 1) / numKnots at the tip.
float hairCoordinate(int segment, float f, int numKnots);

} // namespace QUtils
