#pragma once
// The multi-matte render element: for every image sample it takes the sample's object
// G-buffer ID (or, with `MatID` on, its material ID) and turns it into pure red, green or blue
// when it equals one of three chosen IDs (blue beats green beats red; no match gives black),
// accumulating the masks into its output image. Built on the renderer's colour-element
// template; the IDs are cached at render begin, so the channel operations only read.
#include "plugins/maskpass/QuonColorElement.h"

class MaskPass : public QuonColorElement<MaxRenderElement> {
public:
    // The element with its blocks made through the descriptor, named after its class,
    // inactive and unregistered.
    explicit MaskPass(ClassDesc2* classDesc);

    // --- host operations ---
    Class_ID ClassID() override;
    void GetClassName(TSTR& s) override { s = "MaskPassElement"; }
    // The About rollout (dialog 117) and the renderer's element rollout.
    SFXParamDlg* CreateParamDialog(IRendParams* ip) override;
    void SetEnabled(BOOL enabled) override;
    BOOL IsEnabled() const override;
    // The bitmap loaded in the `bitmap` parameter's holder, or none.
    Bitmap* GetOutputBitmap() override;

    // --- renderer face ---
    // Caches the output bitmap and the core value and appends the callback to the core's list;
    // keeps neither the list position nor a registered flag.
    void registerChannel(QUtils::QuonElementCore* core) override;
    int isEnabled() override;
    // The template's switches plus the matte cache, read at time 0.
    void renderBegin(TimeValue t) override;

    // --- region-channel callback ---
    void clearValues(void* buffer, int n) override;
    // The mask of the 32-bit ID that sampleData points at.
    void sampleValue(void* value, const void* sampleData) override;
    // Mode 0: accumulator += value x the weight's mean; mode 1 with flag 0: accumulator :=
    // value; otherwise nothing.
    void accumulate(void* accumulator, const void* value, const QUtils::ChannelColor& weight,
                    int flag, int mode) override;
    void filterValue(void*, int, QUtils::RegionChannelFilter*, int, float, float) override {}
    // The material-ID channel with `MatID` on, else the object G-buffer-ID channel.
    int getSampleChannel() override;

    // The matte cache (as renderBegin left it).
    struct MatteCache {
        int redID = 0, greenID = 0, blueID = 0;
        int redOn = 0, greenOn = 0, blueOn = 0;
        int matIDMode = 0;
    };
    const MatteCache& matteCache() const { return matte_; }

private:
    MatteCache matte_;
};
