#pragma once
// A hair generator whose parameter queries answer from a fur parameter record: the render
// primitives' record and the viewport preview's copy. Four sides, the record's knot count
// brought into 2..100; the side directions, `generateHair` and `hairRootBarycentric` are the
// user's.
#include "plugins/fur/FurParamRecord.h"
#include "plugins/fur/hair/HairGeneration.h"
#include "plugins/fur/hair/HairGenerator.h"

class RecordHairGenerator : public QUtils::HairGenerator {
public:
    // record: the user's own member; only bound here, read once it is built.
    explicit RecordHairGenerator(const FurParamRecord& record) : record_(record) {}
    RecordHairGenerator(const RecordHairGenerator&) = delete;
    RecordHairGenerator& operator=(const RecordHairGenerator&) = delete;

    int getNumSides() override { return 4; }
    int getNumKnots() override { return QUtils::clampNumKnots(record_.numKnots); }
    float getThickness() override { return record_.thickness; }
    QUtils::Vector getGravity() override { return record_.gravity; }
    float getLength() override { return record_.length; }
    float getBend() override { return record_.bend; }
    float getLengthVar() override { return record_.lengthVar; }
    float getDirectionVar() override { return record_.directionVar; }
    float getThicknessVar() override { return record_.thicknessVar; }
    float getGravityVar() override { return record_.gravityVar; }
    int getFlatNormals() override { return record_.flatNormals; }

protected:
    ~RecordHairGenerator() = default;

private:
    const FurParamRecord& record_;
};
