#pragma once
// The host's description of a picture: file name, size (16-bit, as the host keeps it), pixel
// aspect, gamma, flags, storage type and two custom values. Readers fill it in; storages take it.
// It belongs to the host, not to its image I/O, because parameter blocks keep one in every
// bitmap parameter (standins/host/PBBitmap.h).
#include "standins/host/WinTypes.h"

#include <string>

// Storage types.
constexpr int BMM_NO_TYPE = 0;
constexpr int BMM_TRUE_64 = 7; // four unsigned 16-bit components a pixel (BMM_Color_64)

// Picture flags.
constexpr DWORD MAP_HAS_ALPHA = 1u << 1;

class BitmapInfo {
public:
    const char* Name() const { return name_.c_str(); }
    void SetName(const char* name) { name_ = name ? name : ""; }

    WORD Width() const { return width_; }
    WORD Height() const { return height_; }
    void SetWidth(WORD width) { width_ = width; }
    void SetHeight(WORD height) { height_ = height; }
    float Aspect() const { return aspect_; }
    void SetAspect(float aspect) { aspect_ = aspect; }
    float Gamma() const { return gamma_; }
    void SetGamma(float gamma) { gamma_ = gamma; }
    DWORD Flags() const { return flags_; }
    void SetFlags(DWORD flags) { flags_ |= flags; }
    void ResetFlags(DWORD flags) { flags_ &= ~flags; }
    int Type() const { return type_; }
    void SetType(int type) { type_ = type; }
    WORD CustWidth() const { return custWidth_; }
    WORD CustHeight() const { return custHeight_; }
    void SetCustWidth(WORD value) { custWidth_ = value; }
    void SetCustHeight(WORD value) { custHeight_ = value; }

    // Takes every property of the picture from from, but not the name.
    void CopyImageInfo(const BitmapInfo& from);

private:
    std::string name_;
    WORD width_ = 0;
    WORD height_ = 0;
    float aspect_ = 1.0f;
    float gamma_ = 1.0f;
    DWORD flags_ = 0;
    int type_ = BMM_NO_TYPE;
    WORD custWidth_ = 0;
    WORD custHeight_ = 0;
};
