#pragma once
// The sky library's two class descriptors: the sun light "QuonSun" (which also serves the
// host's daylight interface as a sun) and the sky texture "QuonSky". The parameter-block
// descriptors register with them when the library loads.
#include "plugins/common/PluginClassDesc.h"
#include "standins/host/NaturalLight.h"

class QuonSunClassDesc : public PluginClassDesc, public INaturalLightClass {
public:
    QuonSunClassDesc();

    BaseInterface* GetInterface(Interface_ID id) override;
    // Creation pushes the sun's creation mode; its end removes it.
    int BeginCreate(Interface* ip) override;
    int EndCreate(Interface* ip) override;
    BOOL IsSun() const override { return TRUE; }
    BOOL IsSky() const override { return FALSE; }

protected:
    ReferenceMaker* newObject(BOOL loading) override;
    void prepareParamBlocks() override;
};

class QuonSkyClassDesc : public PluginClassDesc {
public:
    QuonSkyClassDesc();

protected:
    ReferenceMaker* newObject(BOOL loading) override;
    void prepareParamBlocks() override;
};

// The library's static descriptors, made on first use.
QuonSunClassDesc* GetQuonSunDesc();
QuonSkyClassDesc* GetQuonSkyDesc();
