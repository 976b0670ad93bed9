// lumascope_demo_maps <folder>: writes three small synthetic irradiance maps for trying the
// viewer: samples on a sphere (current file version, written through the map itself), on a
// checkered ground plane (first file version) and on a torus (fifth file version), both
// older ones written record by record as those versions lay them out.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "irradiance/DirectionCode.h"
#include "irradiance/IrradianceMap.h"
#include "irradiance/RGBEColor.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Sample in a version-independent form; each save function below converts it to its target file's
// layout, with colour as three floats.
struct DemoSample {
    float position[3];
    float normal[3];
    float color[3];
    float radius;
};

// Sphere of radius 10 at the origin, coloured by its normal.
std::vector<DemoSample> sphere() {
    std::vector<DemoSample> out;
    const int rings = 90, segments = 180;
    for (int i = 0; i < rings; ++i) {
        double theta = (i + 0.5) * kPi / rings;
        // The sample count per ring follows sin(theta) so spacing stays about even: ring 0 has
        // theta ≈ 0.0175, and 180 × 0.0175 ≈ 3.1 gives 3, lifted to the minimum of 6, while rings
        // 44 and 45 near the equator get 179.
        int n = std::max(6, int(segments * std::sin(theta)));
        for (int j = 0; j < n; ++j) {
            double phi = (j + 0.5) * 2 * kPi / n;
            float nx = float(std::sin(theta) * std::cos(phi));
            float ny = float(std::sin(theta) * std::sin(phi));
            float nz = float(std::cos(theta));
            // Position is the unit normal scaled by the radius 10; colour maps each normal
            // component from [-1, 1] to [0, 1].
            DemoSample s{{10 * nx, 10 * ny, 10 * nz},
                         {nx, ny, nz},
                         {0.5f + 0.5f * nx, 0.5f + 0.5f * ny, 0.5f + 0.5f * nz},
                         0.1f};
            out.push_back(s);
        }
    }
    return out;
}

// Checkered plane 40 x 40 at z = -12.
std::vector<DemoSample> plane() {
    std::vector<DemoSample> out;
    const int n = 100;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // Samples sit at cell centres 0.4 apart: i = 0 gives -19.8, i = 99 gives 19.8.
            float x = -20 + 40.0f * (i + 0.5f) / n;
            float y = -20 + 40.0f * (j + 0.5f) / n;
            // Blocks of 10 by 10 samples (4 by 4 units) alternate; a block is dark when the sum of
            // its block indices is even, and its blue component then also differs (0.3 against
            // 0.7).
            bool dark = ((i / 10) + (j / 10)) % 2 == 0;
            float c = dark ? 0.15f : 0.85f;
            out.push_back(DemoSample{{x, y, -12}, {0, 0, 1}, {c, c, dark ? 0.3f : 0.7f}, 0.16f});
        }
    return out;
}

// Torus round the sphere: major radius 16, minor radius 2.5, warm colours.
std::vector<DemoSample> torus() {
    std::vector<DemoSample> out;
    const int major = 160, minor = 40;
    for (int i = 0; i < major; ++i) {
        // Without a half-step offset, j = 0 gives v = 0, the outermost ring of the tube in the z =
        // 0 plane.
        double u = i * 2 * kPi / major;
        for (int j = 0; j < minor; ++j) {
            double v = j * 2 * kPi / minor;
            float nx = float(std::cos(v) * std::cos(u));
            float ny = float(std::cos(v) * std::sin(u));
            float nz = float(std::sin(v));
            float cx = float(16 * std::cos(u)), cy = float(16 * std::sin(u));
            // Each point is its tube-centre point on the radius-16 circle plus 2.5 times its
            // normal; green swings between 0 and 0.6 three times per turn of u.
            out.push_back(DemoSample{{cx + 2.5f * nx, cy + 2.5f * ny, 2.5f * nz},
                                     {nx, ny, nz},
                                     {0.9f, float(0.3 + 0.3 * std::sin(3 * u)), 0.1f},
                                     0.1f});
        }
    }
    return out;
}

// Returns false when no map can be created or save reports a nonzero code, whose text goes to
// stderr; the map is cleared and freed either way.
bool saveCurrentVersion(const std::vector<DemoSample>& samples, const std::string& path) {
    IrradianceMap* map = QUtils::newDefaultIrradianceMap();
    if (!map)
        return false;
    for (const DemoSample& d : samples) {
        IrradianceSample s{};
        std::memcpy(s.position, d.position, sizeof s.position);
        std::memcpy(s.normal, d.normal, sizeof s.normal);
        s.radius = d.radius;
        s.color = packRGBE(d.color[0], d.color[1], d.color[2]);
        encodeDirection(s.normal, s.normalCode);
        encodeDirection(s.normal, s.directionCode);
        s.aux = 1e18f;
        map->addSample(&s);
    }
    int result = map->save(path.c_str());
    if (result != 0)
        std::fprintf(stderr, "%s: %s\n", path.c_str(), map->getErrorText(result));
    map->clear();
    QUtils::deleteDefaultIrradianceMap(map);
    return result == 0;
}

// Little-endian record writer for the older file versions.
class OldFile {
public:
    // Least significant byte first: 0x10000 becomes the bytes 00 00 01 00.
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
    void f32(float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        u32(u);
    }
    void f32x3(const float v[3]) {
        f32(v[0]);
        f32(v[1]);
        f32(v[2]);
    }
    bool write(const std::string& path) const {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f)
            return false;
        bool ok = std::fwrite(bytes_.data(), 1, bytes_.size(), f) == bytes_.size();
        // The file is closed even after a short write; true only when every byte was written and
        // the close succeeded.
        return std::fclose(f) == 0 && ok;
    }

private:
    std::string bytes_;
};

// Version 0x10000: 56-byte records of position, normal, radius, colour and direction.
bool saveVersion1(const std::vector<DemoSample>& samples, const std::string& path) {
    OldFile f;
    f.u32(0x10000);
    f.u32(static_cast<uint32_t>(samples.size()));
    for (const DemoSample& s : samples) {
        f.f32x3(s.position);
        f.f32x3(s.normal);
        f.f32(s.radius);
        f.f32x3(s.color);
        // The normal is written again in the direction slot, then a zero word; 13 floats plus that
        // word make the 56 bytes.
        f.f32x3(s.normal);
        f.u32(0);
    }
    return f.write(path);
}

// Version 0x50000: 112-byte records with a second colour, three extra colours and a level.
bool saveVersion5(const std::vector<DemoSample>& samples, const std::string& path) {
    OldFile f;
    f.u32(0x50000);
    f.u32(static_cast<uint32_t>(samples.size()));
    const float none[3] = {0, 0, 0};
    for (const DemoSample& s : samples) {
        f.f32x3(s.position);
        f.f32x3(s.normal);
        f.f32(s.radius);
        f.f32x3(s.color);
        f.f32x3(none); // second colour
        f.f32x3(s.normal);
        f.u32(0);
        // Record tally: 16 floats (64 bytes) and a zero word, then three zero colours (36 bytes)
        // and two zero words, 112 in all.
        for (int k = 0; k < 3; ++k)
            f.f32x3(none);
        f.u32(0); // level
        f.u32(0);
    }
    return f.write(path);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: lumascope_demo_maps <folder>\n");
        return 1;
    }
    std::filesystem::path dir = argv[1];
    std::error_code ec;
    // A failure to create the folder is ignored here; it shows up as failed writes below.
    std::filesystem::create_directories(dir, ec);
    // Each map is built and saved while this array is initialised, in the order listed, before
    // anything is printed.
    struct Output {
        const char* name;
        bool ok;
    } outputs[] = {
        {"sphere.qnmap", saveCurrentVersion(sphere(), (dir / "sphere.qnmap").string())},
        {"plane-v1.qnmap", saveVersion1(plane(), (dir / "plane-v1.qnmap").string())},
        {"torus-v5.qnmap", saveVersion5(torus(), (dir / "torus-v5.qnmap").string())},
    };
    int result = 0;
    for (const Output& o : outputs) {
        // Every file's outcome is printed; the exit code becomes 1 if any write failed.
        std::printf("%s %s\n", o.ok ? "Wrote" : "FAILED to write", (dir / o.name).string().c_str());
        if (!o.ok)
            result = 1;
    }
    return result;
}
