#pragma once
// The fur parameters and maps read at one time: what a fur primitive keeps from its compile and
// what the viewport preview grows its hairs with. A map switched off is held as none, so
// whoever evaluates the record falls back to the neutral value without looking at the switch.
#include "standins/host/Interval.h"
#include "standins/host/ParamBlockDesc2.h"
#include "standins/quon/QuonMath.h"

class IParamBlock2;
class QuonFur;
class Texmap;

struct FurParamRecord {
    int numSides = 0;
    int numKnots = 0;
    float thickness = 0.0f;
    // (0, 0, gravity).
    QUtils::Vector gravity;
    float length = 0.0f;
    float bend = 0.0f;
    // 0 per face, 1 per area.
    int distribution = 0;
    int perFace = 0;
    float perArea = 0.0f;
    float lengthVar = 0.0f;
    float thicknessVar = 0.0f;
    float gravityVar = 0.0f;
    float directionVar = 0.0f;
    int flatNormals = 0;
    // 0 entire object, 1 selected faces, 2 material ID.
    int placement = 0;
    // `materialID` - 1: material ids as the mesh's faces store them (the lowest int stays as
    // it is).
    int materialIndex = 0;
    // The renderer object's face-area table of the reference frame; not owned.
    int areaCount = 0;
    const float* faceAreas = nullptr;
    Texmap* lengthMap = nullptr;
    // `map_base_chan`: the channel whose texture coordinates give the direction maps' frame;
    // -1 (none) for a value outside the mesh's channels 0..99.
    int mapChannel = 0;
    Texmap* directionMap = nullptr;
    Texmap* initialDirectionMap = nullptr;
    Texmap* bendMap = nullptr;
    Texmap* gravityMap = nullptr;
    Texmap* densityMap = nullptr;
    Texmap* thicknessMap = nullptr;
};

// Fills the record from the fur object at time t: the parameters of block 0, each held to its
// documented range, the face-area table, then the maps of block 1, each none while its switch
// is off, and the base map channel. Without a fur object the record is left at its defaults.
void readFurParams(QuonFur* fur, FurParamRecord& record, TimeValue t);

// A number parameter read at time t and held to its documented range, since a scene may hold
// anything: a float that is not a number reads as the parameter's default. Parameters without
// a range are read as they are.
int readHeldInt(IParamBlock2& block, ParamID id, TimeValue t);
float readHeldFloat(IParamBlock2& block, ParamID id, TimeValue t);

// The hair count of a face of the given area: perFace per face, or floor(area * perArea) + 1
// per area; 0 for a count that is not a positive number, saturated at the int range.
int faceHairCount(const FurParamRecord& record, float area);
