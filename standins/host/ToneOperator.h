#pragma once
// Exposure control: the tone operator that turns physical light values into display values,
// the core interface through which the host offers the scene's tone operator, the render
// global context that carries it at render time, and the lookup of core interfaces by id.
#include "standins/host/Animatable.h"
#include "standins/host/Interval.h"

class ToneOperator {
public:
    virtual ~ToneOperator() = default;
    // A physical value (lambda, the wavelength, is ignored by most operators) in display units.
    virtual float ScalePhysical(float energy, float lambda) const = 0;
    // The physical value that one display unit stands for at t.
    virtual float GetPhysicalUnit(TimeValue t) const = 0;
};

inline const Interface_ID TONE_OPERATOR_INTERFACE(0x1563269c, 0x7ec41d84);

// The scene's tone operator, or none.
class ToneOperatorInterface : public BaseInterface {
public:
    Interface_ID GetID() override { return TONE_OPERATOR_INTERFACE; }
    ToneOperator* GetToneOperator() const { return op_; }
    void SetToneOperator(ToneOperator* op) { op_ = op; }

private:
    ToneOperator* op_ = nullptr;
};

// The render-wide context handed to lights and shaders.
class RenderGlobalContext {
public:
    ToneOperator* pToneOp = nullptr;
};

// The host's core interface of that id, or none; the host offers its tone-operator interface.
BaseInterface* GetCOREInterface(Interface_ID id);
