#pragma once
// The maker's 3x3 matrix of nine floats. Its one-argument constructor makes the identity for 1,
// the zero matrix for 0, and leaves the elements unset for any other argument.
namespace QUtils {

class Matrix {
public:
    explicit Matrix(int init);

    float* operator[](int row) { return m[row]; }
    const float* operator[](int row) const { return m[row]; }

    float m[3][3];
};

// The shared constants every plug-in sets up when it loads.
extern const Matrix identityMatrix;
extern const Matrix zeroMatrix;

} // namespace QUtils
