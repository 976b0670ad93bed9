#pragma once
// Where shading writes the values of the render channels at the point being shaded. The
// renderer gives each shading context of a pixel one writer (none when no channel is rendered).
#include "standins/quon/QuonMath.h"

namespace QUtils {

class RenderChannelWriter {
public:
    // Stores a colour into the channel with this identifier (channels not rendered ignore it).
    virtual void writeChannel(int channel, const Vector& value) = 0;
    // The one-integer operation: marks the point with an integer value (shading that puts its
    // own result in place gives 1).
    virtual void writeInteger(int value) = 0;

protected:
    ~RenderChannelWriter() = default;
};

} // namespace QUtils
