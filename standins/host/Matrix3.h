#pragma once
// The host's affine transform: three axis rows and a translation row. Points are row vectors,
// so p * M = p.x * row0 + p.y * row1 + p.z * row2 + row3, and A * B applies A first, then B.
#include "standins/host/Point3.h"

class Matrix3 {
public:
    // The identity.
    Matrix3();
    Matrix3(const Point3& row0, const Point3& row1, const Point3& row2, const Point3& row3);

    Point3 GetRow(int i) const { return m_[i]; }
    void SetRow(int i, const Point3& p) { m_[i] = p; }
    Point3 GetTrans() const { return m_[3]; }
    void SetTrans(const Point3& p) { m_[3] = p; }
    Point3& operator[](int i) { return m_[i]; }
    const Point3& operator[](int i) const { return m_[i]; }

    void IdentityMatrix();
    void Zero();
    bool IsIdentity() const;

    // Each appends the transform after this one (this := this * T).
    void Translate(const Point3& p);
    void Scale(const Point3& s);
    void RotateX(float angle);
    void RotateY(float angle);
    void RotateZ(float angle);

    // Point (with translation) and vector (without) transforms.
    Point3 PointTransform(const Point3& p) const;
    Point3 VectorTransform(const Point3& v) const;

    // The axis rows normalised: the transform without its scale (rows of length 0 stay 0).
    void NoScale();

    Matrix3 operator*(const Matrix3& b) const;
    Matrix3& operator*=(const Matrix3& b) { return *this = *this * b; }
    bool operator==(const Matrix3& b) const;
    bool operator!=(const Matrix3& b) const { return !(*this == b); }

private:
    Point3 m_[4];
};

inline Point3 operator*(const Point3& p, const Matrix3& m) {
    return m.PointTransform(p);
}
inline Point3 operator*(const Matrix3& m, const Point3& p) {
    return m.PointTransform(p);
}
inline Point3 VectorTransform(const Matrix3& m, const Point3& v) {
    return m.VectorTransform(v);
}

// The inverse of an affine transform; a singular matrix gives the zero 3x3 part with the
// translation negated (the host answers garbage there; we answer something harmless).
Matrix3 Inverse(const Matrix3& m);

Matrix3 TransMatrix(const Point3& p);
Matrix3 ScaleMatrix(const Point3& s);
Matrix3 RotateXMatrix(float angle);
Matrix3 RotateYMatrix(float angle);
Matrix3 RotateZMatrix(float angle);
