#pragma once
// The renderer's faces of a render element. The renderer asks a host render element for its
// QuonRenderElementBase face (GetInterface(QUON_RENDER_ELEMENT_INTERFACE)), drives the render
// and frame hooks through it, and per frame finds the element's region-channel callback in the
// core's list. The callback works on channel values of its value type (a colour for
// CHANNEL_VALUE_COLOR); the renderer hands it the sample data of the sample channel the
// element names.
#include <cstdint>

#include "standins/host/Interval.h"
#include "standins/qrender/InterfaceRegistry.h"
#include "standins/quon/RegionChannels.h"

class Bitmap;

namespace QUtils {

// 32-bit interface id of an element's renderer face.
constexpr ULONG QUON_RENDER_ELEMENT_INTERFACE = 0x42DB2D43;
// Registry id of an element's region-channel interface.
constexpr PluginInterfaceID QUON_REGION_CHANNEL_CALLBACK_ID = 2006100601;

// Sample channels: what the renderer hands sampleValue as sample data.
constexpr int SAMPLE_CHANNEL_MATERIAL_ID = 115; // the sample's 32-bit material ID
constexpr int SAMPLE_CHANNEL_GBUFFER_ID = 116;  // the sample's 32-bit object G-buffer ID

// Value types of a channel.
enum ChannelValueType : int {
    CHANNEL_VALUE_NONE = 0,
    CHANNEL_VALUE_FLOAT = 1,
    CHANNEL_VALUE_COLOR = 2, // ChannelColor
    CHANNEL_VALUE_2D = 3,
    CHANNEL_VALUE_INT = 4,
    CHANNEL_VALUE_VECTOR = 5,
};

// A colour channel value: three 32-bit floats.
struct ChannelColor {
    float r = 0.0f, g = 0.0f, b = 0.0f;
};

// The element's renderer face: registration and the render and frame hooks.
class QuonRenderElementBase {
public:
    virtual ~QuonRenderElementBase() = default;
    virtual void registerChannel(QuonElementCore* core) = 0;
    virtual int isEnabled() = 0;
    virtual void renderBegin(TimeValue t) = 0;
    virtual void renderEnd(QuonElementCore* core) = 0;
    virtual void frameBegin(QuonElementCore* core) = 0;
    virtual void frameEnd(QuonElementCore* core) = 0;
    virtual void activate(QuonElementCore* core) = 0;
    virtual void deactivate(QuonElementCore* core) = 0;
};

// The element's per-sample and per-pixel operations. Called from several render threads at
// once; they read only what the hooks cached and write only the values and buffers handed in.
class RegionChannelCallback : public PluginBase {
public:
    virtual void clearValues(void* buffer, int n) = 0;
    virtual void clearValue(void* value, int unused) = 0;
    virtual void sampleValue(void* value, const void* sampleData) = 0;
    virtual void accumulate(void* accumulator, const void* value, const ChannelColor& weight,
                            int flag, int mode) = 0;
    virtual void multiply(void* a, const void* b, int unused) = 0;
    virtual void reserved10(void*, void*) = 0;
    virtual void filterValue(void* value, int unused, RegionChannelFilter* filter, int unused2,
                             float a, float b) = 0;
    virtual void readPixel(int unused, int unused2, void* out, RegionChannelBuffer* accumulated,
                           RegionChannelBuffer* filtered, int unused3, int pixelIndex) = 0;
    virtual int getValueType() = 0;
    virtual int getSampleChannel() = 0;
    virtual const char* getChannelName() = 0;
    virtual int reserved16() = 0;
};

// The element's region-channel interface, found in its callback by
// QUON_REGION_CHANNEL_CALLBACK_ID.
class QuonRegionChannelCallback : public PluginInterface {
public:
    // destination[0..2] := source[0..2], destination[3] := value.
    virtual void copyRegionInfo(int unused, int unused2, const uint32_t* source,
                                uint32_t* destination, uint32_t value) = 0;
    // The element's output bitmap as cached at registration.
    virtual Bitmap* getBitmap() = 0;
};

} // namespace QUtils
