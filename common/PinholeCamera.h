#pragma once
// A camera frame with an image plane and an optional thin lens (round or polygonal aperture,
// anisotropy): rays with their direction derivatives, projection of points, depth along the view.
#include "common/Vector3.h"

#include <cstdint>

namespace QUtils {

struct Ray {
    Vector3 origin;
    Vector3 direction;
};

// The camera interface. Objects are not deleted through it.
class Camera {
public:
    // Image coordinates (x, y), lens sample (s1, s2) in [0, 1). derivatives (may be null)
    // receives 12 values: 6 origin derivatives (0), then d(direction)/dx and d(direction)/dy.
    virtual int getRay(double x, double y, float s1, float s2, Ray* ray, float* derivatives) = 0;
    virtual void project(const Vector3& point, float* x, float* y) = 0;
    virtual void unused2(int) {}
    virtual void lookAt(const Vector3& position, const Vector3& target, const Vector3& up) = 0;
    virtual void setFrame(const Vector3& position, const Vector3& direction, const Vector3& up,
                          const Vector3& right) = 0;
    virtual void setValues(uint32_t a, uint32_t b, uint32_t c) = 0;
    virtual float getDepth(const Vector3& point) = 0;
    // (x, y, 1 / depth)
    virtual Vector3 projectPoint(const Vector3& point) = 0;

protected:
    Camera() = default;
    ~Camera() = default;
    Camera(const Camera&) = default;
    Camera& operator=(const Camera&) = default;
};

class PinholeCamera : public Camera {
public:
    // Position 0, right +x, up +z, direction +y; field of view pi/4; image 320 x 400;
    // lens exponent 1, no anisotropy. The owner sets the pixel scales and the lens before use
    // (until then: pinhole, focus distance 1, pixel scales 0).
    PinholeCamera();

    // Always 1.
    int getRay(double x, double y, float s1, float s2, Ray* ray, float* derivatives) override;
    // Points in front of the camera (depth > 0) map to image coordinates, others to (0, 0).
    void project(const Vector3& point, float* x, float* y) override;
    // direction = normalize(target - position), right = normalize(direction x up),
    // up = normalize(right x direction).
    void lookAt(const Vector3& position, const Vector3& target, const Vector3& up) override;
    // Stored as passed.
    void setFrame(const Vector3& position, const Vector3& direction, const Vector3& up,
                  const Vector3& right) override;
    void setValues(uint32_t a, uint32_t b, uint32_t c) override;
    float getDepth(const Vector3& point) override;
    Vector3 projectPoint(const Vector3& point) override;

    Vector3 position{0.0f, 0.0f, 0.0f};
    Vector3 right{1.0f, 0.0f, 0.0f};
    Vector3 up{0.0f, 0.0f, 1.0f};
    Vector3 direction{0.0f, 1.0f, 0.0f};
    uint32_t values[3] = {0, 0, 0};
    float fieldOfView = 0.7853982f; // horizontal, radians
    // Size of one pixel on the plane at distance 1 (negative vertical: image y grows downwards).
    float horizontalScale = 0.0f;
    float verticalScale = 0.0f;
    float imageWidth = 320.0f;
    float imageHeight = 400.0f;
    float lensRadius = 0.0f; // 0 = pinhole
    float focusDistance = 1.0f;
    float lensExponent = 1.0f;
    int blades = 0; // nonzero: polygonal aperture
    int bladeCount = 0;
    float bladeRotation = 0.0f; // radians
    float apertureAnisotropy = 0.0f;
};

} // namespace QUtils
