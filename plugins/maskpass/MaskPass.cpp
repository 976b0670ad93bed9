/*
 * Fills in the multi-matte element over the colour-element template. renderBegin caches the three
 * IDs, their switches and the ID mode, and the channel callbacks then read only that cache.
 * sampleValue and accumulate replace the template's multiplier and per-channel weighting so each
 * mask stays a pure colour. CreateParamDialog joins the About rollout and the renderer's element
 * rollout into one holder that owns both.
 */
#include "plugins/maskpass/MaskPass.h"

#include <new>

#include "plugins/common/PluginEntry.h"
#include "plugins/common/PluginTables.h"
#include "plugins/maskpass/MaskPassParamBlocks.h"
#include "plugins/maskpass/MaskPassResources.h"
#include "plugins/maskpass/MultiElementParamDlg.h"
#include "standins/qrender/QuonRenderElement.h"

namespace {

const MCHAR* const kTrackName = "QuonMtlID parameters";
constexpr DWORD kAboutRolloutFlags = 1;
constexpr int kRolloutCategory = 4000;

} // namespace

MaskPass::MaskPass(ClassDesc2* classDesc) : QuonColorElement(classDesc, kTrackName) {
    active_ = 0;
    registered_ = 0;
}

Class_ID MaskPass::ClassID() {
    return Class_ID(plugintables::kMaskPassClass.classIDA, plugintables::kMaskPassClass.classIDB);
}

SFXParamDlg* MaskPass::CreateParamDialog(IRendParams* ip) {
    IParamMap2* about =
        CreateRParamMap2(0, GetParamBlock(0), ip, hInstance, maskpass::kAboutDialog, "About",
                         kAboutRolloutFlags, nullptr, nullptr, kRolloutCategory);
    SFXParamDlg* element = QuonRenderElement::CreateParamDialog(this, ip);
    // Both parts belong to the holder once it exists; if the holder cannot be allocated they are
    // released here and the host gets null.
    auto* dlg = new (std::nothrow) MultiElementParamDlg(ClassID(), this, ip, about, element);
    if (!dlg) {
        if (element)
            element->DeleteThis();
        DestroyRParamMap2(about);
    }
    return dlg;
}

void MaskPass::SetEnabled(BOOL enabled) {
    QuonRenderElement::SetEnabled(this, enabled);
}

BOOL MaskPass::IsEnabled() const {
    return QuonRenderElement::IsEnabled(const_cast<MaskPass*>(this));
}

Bitmap* MaskPass::GetOutputBitmap() {
    PBBitmap* holder = nullptr;
    GetPBBitmap(holder);
    // No bitmap holder in the block means no output bitmap; this also happens when there is no
    // block or no bitmap parameter.
    return holder ? holder->bm : nullptr;
}

void MaskPass::registerChannel(QUtils::QuonElementCore* core) {
    outputBitmap_ = GetOutputBitmap();
    if (!core)
        return;
    coreValue_ = core->channelValue;
    maskpass::appendRegionChannel(core->getRegionChannels(), this);
}

int MaskPass::isEnabled() {
    return QuonRenderElement::isEnabled(this);
}

void MaskPass::renderBegin(TimeValue t) {
    QuonColorElement::renderBegin(t);
    using namespace maskpass;
    matte_.matIDMode = readInt(MatID, 0);
    matte_.redID = readInt(R_gbufID, 0);
    matte_.greenID = readInt(G_gbufID, 0);
    matte_.blueID = readInt(B_gbufID, 0);
    matte_.redOn = readInt(R_gbufIDOn, 0);
    matte_.greenOn = readInt(G_gbufIDOn, 0);
    matte_.blueOn = readInt(B_gbufIDOn, 0);
}

void MaskPass::clearValues(void* buffer, int n) {
    if (!buffer)
        return;
    // Writes black colours one element at a time rather than zeroing by the value type's size; an
    // n of 0 or less writes nothing.
    auto* colours = static_cast<QUtils::ChannelColor*>(buffer);
    for (int i = 0; i < n; ++i)
        colours[i] = QUtils::ChannelColor{};
}

void MaskPass::sampleValue(void* value, const void* sampleData) {
    if (!value || !sampleData)
        return;
    const int id = *static_cast<const int*>(sampleData);
    QUtils::ChannelColor& c = *static_cast<QUtils::ChannelColor*>(value);
    // Example with red on at 1, green on at 2 and blue off at 3: ID 2 gives (0,1,0) and ID 3 gives
    // black. With red and green both on at 1, ID 1 gives pure green.
    c.r = matte_.redOn && id == matte_.redID ? 1.0f : 0.0f;
    if (matte_.greenOn && id == matte_.greenID) {
        c.g = 1.0f;
        c.r = 0.0f;
    } else {
        c.g = 0.0f;
    }
    if (matte_.blueOn && id == matte_.blueID) {
        c.b = 1.0f;
        c.g = 0.0f;
        c.r = 0.0f;
    } else {
        c.b = 0.0f;
    }
}

void MaskPass::accumulate(void* accumulator, const void* value, const QUtils::ChannelColor& weight,
                          int flag, int mode) {
    if (!accumulator || !value)
        return;
    QUtils::ChannelColor& a = *static_cast<QUtils::ChannelColor*>(accumulator);
    const QUtils::ChannelColor& v = *static_cast<const QUtils::ChannelColor*>(value);
    if (mode == 0) {
        // The weight's three channels are averaged so a mask stays one pure colour: a weight of
        // (0.3, 0.6, 0.9) adds 0.6 of a green mask to the accumulator's green only.
        const float w = (weight.r + weight.g + weight.b) / 3.0f;
        a.r += v.r * w;
        a.g += v.g * w;
        a.b += v.b * w;
    } else if (mode == 1 && flag == 0) {
        a = v;
    }
}

int MaskPass::getSampleChannel() {
    // Before renderBegin the cache is zero, so the object G-buffer-ID channel is chosen.
    return matte_.matIDMode ? QUtils::SAMPLE_CHANNEL_MATERIAL_ID
                            : QUtils::SAMPLE_CHANNEL_GBUFFER_ID;
}
