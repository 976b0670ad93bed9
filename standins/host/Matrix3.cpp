/*
 * Implements the row-vector affine matrix. Composite transforms multiply by the elementary
 * matrices made at the end with this on the left, so each added step applies after the existing
 * ones. A product carries the first matrix's axis rows through the second as vectors and its
 * translation row as a point.
 */
#include "standins/host/Matrix3.h"

#include <cmath>

Matrix3::Matrix3() {
    IdentityMatrix();
}

Matrix3::Matrix3(const Point3& row0, const Point3& row1, const Point3& row2, const Point3& row3)
    : m_{row0, row1, row2, row3} {}

void Matrix3::IdentityMatrix() {
    m_[0] = Point3(1.0f, 0.0f, 0.0f);
    m_[1] = Point3(0.0f, 1.0f, 0.0f);
    m_[2] = Point3(0.0f, 0.0f, 1.0f);
    m_[3] = Point3(0.0f, 0.0f, 0.0f);
}

void Matrix3::Zero() {
    for (Point3& r : m_)
        r = Point3(0.0f, 0.0f, 0.0f);
}

bool Matrix3::IsIdentity() const {
    // An exact comparison, so rounding, for instance after rotating by 2π, can give false.
    return *this == Matrix3();
}

void Matrix3::Translate(const Point3& p) {
    *this = *this * TransMatrix(p);
}
void Matrix3::Scale(const Point3& s) {
    *this = *this * ScaleMatrix(s);
}
void Matrix3::RotateX(float angle) {
    *this = *this * RotateXMatrix(angle);
}
void Matrix3::RotateY(float angle) {
    *this = *this * RotateYMatrix(angle);
}
void Matrix3::RotateZ(float angle) {
    *this = *this * RotateZMatrix(angle);
}

Point3 Matrix3::PointTransform(const Point3& p) const {
    return VectorTransform(p) + m_[3];
}

Point3 Matrix3::VectorTransform(const Point3& v) const {
    // Each component is a dot product with one column of the 3x3 part; the translation row is left
    // out.
    return Point3(v.x * m_[0].x + v.y * m_[1].x + v.z * m_[2].x,
                  v.x * m_[0].y + v.y * m_[1].y + v.z * m_[2].y,
                  v.x * m_[0].z + v.y * m_[1].z + v.z * m_[2].z);
}

void Matrix3::NoScale() {
    for (int i = 0; i < 3; ++i)
        m_[i] = m_[i].Normalize();
}

Matrix3 Matrix3::operator*(const Matrix3& b) const {
    Matrix3 c;
    for (int i = 0; i < 3; ++i)
        c.m_[i] = b.VectorTransform(m_[i]);
    c.m_[3] = b.PointTransform(m_[3]);
    return c;
}

bool Matrix3::operator==(const Matrix3& b) const {
    for (int i = 0; i < 4; ++i)
        if (m_[i] != b.m_[i])
            return false;
    return true;
}

Matrix3 Inverse(const Matrix3& m) {
    // Rows a, b, c of the 3x3 part; its inverse has the columns (b^c, c^a, a^b) / det.
    const Point3 a = m[0], b = m[1], c = m[2];
    const Point3 bc = b ^ c, ca = c ^ a, ab = a ^ b;
    // det is the triple product a·(b×c). For ScaleMatrix(2,2,2): bc = (4,0,0), det = 8, so the
    // first inverse row is (4,0,0)/8 = (0.5,0,0).
    const float det = a % bc;
    Matrix3 inv;
    inv.Zero();
    // Only an exact zero counts as singular.
    if (det != 0.0f) {
        const float s = 1.0f / det;
        inv[0] = Point3(bc.x, ca.x, ab.x) * s;
        inv[1] = Point3(bc.y, ca.y, ab.y) * s;
        inv[2] = Point3(bc.z, ca.z, ab.z) * s;
    }
    // The translation is carried back through the inverted 3x3 part and negated: a pure
    // translation by (1,2,3) inverts to (-1,-2,-3).
    inv[3] = -inv.VectorTransform(m[3]);
    return inv;
}

Matrix3 TransMatrix(const Point3& p) {
    Matrix3 m;
    m.SetTrans(p);
    return m;
}

Matrix3 ScaleMatrix(const Point3& s) {
    Matrix3 m;
    m[0] = Point3(s.x, 0.0f, 0.0f);
    m[1] = Point3(0.0f, s.y, 0.0f);
    m[2] = Point3(0.0f, 0.0f, s.z);
    return m;
}

Matrix3 RotateXMatrix(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    Matrix3 m;
    // For π/2 the Y axis row becomes (0,0,1): Y turns toward Z.
    m[1] = Point3(0.0f, c, s);
    m[2] = Point3(0.0f, -s, c);
    return m;
}

Matrix3 RotateYMatrix(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    Matrix3 m;
    // The minus sits in row 0 here, unlike X and Z, so each rotation turns the same way about its
    // own axis: for π/2, X goes to (0,0,-1).
    m[0] = Point3(c, 0.0f, -s);
    m[2] = Point3(s, 0.0f, c);
    return m;
}

Matrix3 RotateZMatrix(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    Matrix3 m;
    m[0] = Point3(c, s, 0.0f);
    m[1] = Point3(-s, c, 0.0f);
    return m;
}
