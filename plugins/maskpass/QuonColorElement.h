#pragma once
// The renderer's colour-element template: a host render element (Base, a MaxRenderElement)
// with the renderer's faces. It keeps every host setting in one parameter block (reference 0),
// answers the renderer face QuonRenderElementBase for QUON_RENDER_ELEMENT_INTERFACE, registers
// its region-channel callback in the core's list every frame, and accumulates a colour that the
// renderer samples for it, scaled by a multiplier parameter. The concrete element names the
// sample channel and the output bitmap.
//
// Parameters read from the concrete element's block, each only when the block has it:
// 0 enabled, 1 filterOn, 2 atmosphereOn, 3 shadowOn, 4 elementName, 5 bitmap, 8 an integer
// switch for filtering through the renderer's filter object, 21 a float multiplier. Reads and
// writes are at time 0 and table index 0 unless said otherwise.
//
// Threads: the channel operations may run on several render threads at once; they read only
// what renderBegin and frameBegin cached and write only what they are handed. The hooks and
// registration must not overlap them.
#include <climits>
#include <cstring>

#include "plugins/maskpass/ChannelValueSizes.h"
#include "plugins/maskpass/RegionChannelRegistration.h"
#include "standins/host/ClassDesc2.h"
#include "standins/host/IParamBlock2.h"
#include "standins/host/RenderElement.h"
#include "standins/qrender/RegionChannelCallback.h"

// Interface ids the host asks of an element that answer the element itself.
constexpr ULONG kRenderElementSelfInterfaces[] = {0x66B073EA, 0xEFFEEFFE, 0x2F96F73};

template <class Base>
class QuonColorElement : public Base,
                         public QUtils::QuonRenderElementBase,
                         public QUtils::QuonRegionChannelCallback,
                         public QUtils::RegionChannelCallback {
public:
    enum ElementParam : ParamID {
        kEnabledParam = 0,
        kFilterOnParam = 1,
        kAtmosphereOnParam = 2,
        kShadowOnParam = 3,
        kElementNameParam = 4,
        kBitmapParam = 5,
        kFilterObjectParam = 8,
        kMultiplierParam = 21,
    };

    // Builds the element's blocks through the descriptor and names the element after the
    // descriptor's class.
    QuonColorElement(ClassDesc2* classDesc, const MCHAR* trackName)
        : classDesc_(classDesc), trackName_(trackName) {
        if (classDesc_) {
            classDesc_->MakeAutoParamBlocks(this);
            SetElementName(classDesc_->ClassName());
        }
    }

    // The output bitmap: the concrete element's.
    virtual Bitmap* GetOutputBitmap() = 0;

    // --- host operations ---
    void GetClassName(TSTR& s) override { s = classDesc_ ? classDesc_->ClassName() : ""; }
    Class_ID ClassID() override { return classDesc_ ? classDesc_->ClassID() : Class_ID(); }
    void* GetInterface(ULONG id) override {
        if (id == QUtils::QUON_RENDER_ELEMENT_INTERFACE)
            return static_cast<QUtils::QuonRenderElementBase*>(this);
        for (ULONG self : kRenderElementSelfInterfaces)
            if (id == self)
                return static_cast<Base*>(this);
        return Base::GetInterface(id);
    }
    BaseInterface* GetInterface(Interface_ID id) override { return Base::GetInterface(id); }

    int NumSubs() override { return 1; }
    Animatable* SubAnim(int i) override { return i == 0 ? pblock_ : nullptr; }
    TSTR SubAnimName(int i) override { return i == 0 && trackName_ ? trackName_ : ""; }
    int NumParamBlocks() override { return 1; }
    IParamBlock2* GetParamBlock(int) override { return pblock_; }
    IParamBlock2* GetParamBlockByID(BlockID id) override {
        return pblock_ && pblock_->ID() == id ? pblock_ : nullptr;
    }
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int i) override { return i == 0 ? pblock_ : nullptr; }
    void SetReference(int i, RefTargetHandle t) override {
        if (i == 0)
            pblock_ = dynamic_cast<IParamBlock2*>(t);
    }
    RefResult NotifyRefChanged(const Interval&, RefTargetHandle hTarget, PartID&,
                               RefMessage message) override {
        if (message == REFMSG_CHANGE && hTarget && hTarget == pblock_)
            if (IParamMap2* map = pblock_->GetMap(0))
                map->Invalidate(pblock_->LastNotifyParamID());
        return REF_SUCCEED;
    }
    ReferenceTarget* Clone(RemapDir& remap) override {
        if (!classDesc_)
            return nullptr;
        auto* made = static_cast<ReferenceMaker*>(classDesc_->Create(0));
        auto* copy = dynamic_cast<QuonColorElement*>(made);
        if (!copy) {
            if (made)
                made->DeleteThis();
            return nullptr;
        }
        copy->ReplaceReference(0, remap.CloneRef(pblock_), TRUE);
        this->BaseClone(this, copy, remap);
        return copy;
    }
    TSTR GetName() override { return classDesc_ ? classDesc_->ClassName() : ""; }

    SFXParamDlg* CreateParamDialog(IRendParams*) override { return nullptr; }
    void SetEnabled(BOOL enabled) override { setInt(kEnabledParam, enabled); }
    BOOL IsEnabled() const override { return getInt(kEnabledParam, FALSE); }
    void SetFilterEnabled(BOOL on) override { setInt(kFilterOnParam, on); }
    BOOL IsFilterEnabled() const override { return getInt(kFilterOnParam, FALSE); }
    BOOL BlendOnMultipass() const override { return TRUE; }
    BOOL AtmosphereApplied() const override { return getInt(kAtmosphereOnParam, FALSE); }
    BOOL ShadowsApplied() const override { return getInt(kShadowOnParam, FALSE); }
    void SetElementName(const MCHAR* newName) override {
        if (pblock_ && has(kElementNameParam))
            pblock_->SetValue(kElementNameParam, 0, newName ? newName : "");
    }
    const MCHAR* ElementName() const override {
        if (!pblock_ || !has(kElementNameParam))
            return nullptr;
        return pblock_->GetStr(kElementNameParam);
    }
    // The block keeps its own copy of the holder (and a clone's block its own again).
    void SetPBBitmap(PBBitmap*& holder) override {
        if (!pblock_ || !has(kBitmapParam))
            return;
        pblock_->SetValue(kBitmapParam, 0, holder);
        if (registered_)
            outputBitmap_ = GetOutputBitmap();
    }
    void GetPBBitmap(PBBitmap*& holder) const override {
        holder = nullptr;
        if (!pblock_ || !has(kBitmapParam))
            return;
        Interval valid = FOREVER;
        pblock_->GetValue(kBitmapParam, 0, holder, valid);
    }

    // --- renderer face ---
    void registerChannel(QUtils::QuonElementCore* core) override {
        outputBitmap_ = GetOutputBitmap();
        if (!core)
            return;
        coreValue_ = core->channelValue;
        QUtils::RegionChannelList& list = core->getRegionChannels();
        if (!maskpass::appendRegionChannel(list, this))
            return;
        channelIndex_ = list.count - 1;
        registered_ = 1;
    }
    int isEnabled() override { return IsEnabled() ? 1 : 0; }
    void renderBegin(TimeValue) override {
        filterObjectOn_ = has(kFilterObjectParam) ? readInt(kFilterObjectParam, 0) : 0;
        filterOn_ = has(kFilterOnParam) ? readInt(kFilterOnParam, 0) : 1;
        active_ = 0;
    }
    void renderEnd(QUtils::QuonElementCore*) override {
        active_ = 0;
        registered_ = 0;
    }
    void frameBegin(QUtils::QuonElementCore* core) override {
        if (core)
            frameValue_ = core->frameChannelValue;
        active_ = 0;
        multiplier_ = 1.0f;
        if (has(kMultiplierParam)) {
            const double t = core ? core->core().getFrameData().frameTime : 0.0;
            Interval valid = FOREVER;
            pblock_->GetValue(kMultiplierParam, tick(t), multiplier_, valid);
        }
    }
    void frameEnd(QUtils::QuonElementCore*) override {}
    void activate(QUtils::QuonElementCore*) override { active_ = 1; }
    void deactivate(QUtils::QuonElementCore*) override { active_ = 0; }

    // --- region-channel interface ---
    PluginInterfaceID getInterfaceID() override { return QUtils::QUON_REGION_CHANNEL_CALLBACK_ID; }
    PluginBase* getPluginBase() override {
        return static_cast<QUtils::RegionChannelCallback*>(this);
    }
    void copyRegionInfo(int, int, const uint32_t* source, uint32_t* destination,
                        uint32_t value) override {
        if (!source || !destination)
            return;
        destination[0] = source[0];
        destination[1] = source[1];
        destination[2] = source[2];
        destination[3] = value;
    }
    Bitmap* getBitmap() override { return outputBitmap_; }

    // --- region-channel callback ---
    // Only the element's own interface: the list is never searched.
    PluginInterface* findInterface(PluginInterfaceID id) override {
        if (id == QUtils::QUON_REGION_CHANNEL_CALLBACK_ID)
            return static_cast<QUtils::QuonRegionChannelCallback*>(this);
        return nullptr;
    }
    void clearValues(void* buffer, int n) override {
        if (buffer && n > 0)
            std::memset(buffer, 0, size_t(n) * size_t(maskpass::channelValueSize(getValueType())));
    }
    void clearValue(void* value, int) override {
        if (value)
            *colour(value) = QUtils::ChannelColor{};
    }
    void sampleValue(void* value, const void* sampleData) override {
        if (!value || !sampleData)
            return;
        QUtils::ChannelColor* v = colour(value);
        const QUtils::ChannelColor* s = colour(sampleData);
        v->r += multiplier_ * s->r;
        v->g += multiplier_ * s->g;
        v->b += multiplier_ * s->b;
    }
    void accumulate(void* accumulator, const void* value, const QUtils::ChannelColor& weight, int,
                    int) override {
        if (!accumulator || !value)
            return;
        QUtils::ChannelColor* a = colour(accumulator);
        const QUtils::ChannelColor* v = colour(value);
        a->r += v->r * weight.r;
        a->g += v->g * weight.g;
        a->b += v->b * weight.b;
    }
    void multiply(void* a, const void* b, int) override {
        if (!a || !b)
            return;
        QUtils::ChannelColor* x = colour(a);
        const QUtils::ChannelColor* y = colour(b);
        x->r *= y->r;
        x->g *= y->g;
        x->b *= y->b;
    }
    void reserved10(void*, void*) override {}
    void filterValue(void* value, int, QUtils::RegionChannelFilter* filter, int, float a,
                     float b) override {
        if (filterObjectOn_ && filter && value)
            filter->filter(value, a, b);
    }
    void readPixel(int, int, void* out, QUtils::RegionChannelBuffer* accumulated,
                   QUtils::RegionChannelBuffer* filtered, int, int pixelIndex) override {
        QUtils::ChannelColor c;
        if (filterOn_) {
            if (!filtered)
                return;
            filtered->getPixel(pixelIndex, &c);
        } else {
            if (!accumulated)
                return;
            accumulated->getPixel(pixelIndex, &c);
            // A pixel that no sample reached (weight 0, or a weight that is no number) is
            // black rather than infinite or NaN.
            const float w = accumulated->weight;
            if (w != 0.0f && w == w) {
                c.r /= w;
                c.g /= w;
                c.b /= w;
            } else {
                c = QUtils::ChannelColor{};
            }
        }
        if (out)
            *colour(out) = c;
    }
    int getValueType() override { return QUtils::CHANNEL_VALUE_COLOR; }
    const char* getChannelName() override {
        const MCHAR* name = ElementName();
        return name ? name : "<Unknown>";
    }
    int reserved16() override { return 0; }

    // --- what the hooks cached (for the renderer's and the tests' eyes) ---
    int registeredFlag() const { return registered_; }
    int activeFlag() const { return active_; }
    int filterSwitch() const { return filterOn_; }
    int filterObjectSwitch() const { return filterObjectOn_; }
    float multiplier() const { return multiplier_; }
    int channelIndex() const { return channelIndex_; }
    uint32_t coreValue() const { return coreValue_; }
    uint32_t frameValue() const { return frameValue_; }
    Bitmap* cachedOutputBitmap() const { return outputBitmap_; }
    ClassDesc2* classDesc() const { return classDesc_; }

protected:
    bool has(ParamID id) const { return pblock_ && pblock_->IDtoIndex(id) >= 0; }
    // A parameter as an int through a value query with a "forever" validity; fallback when the
    // block lacks it.
    int readInt(ParamID id, int fallback) const {
        int v = fallback;
        if (!has(id))
            return v;
        Interval valid = FOREVER;
        pblock_->GetValue(id, 0, v, valid);
        return v;
    }
    void setInt(ParamID id, int v) {
        if (has(id))
            pblock_->SetValue(id, 0, v);
    }
    int getInt(ParamID id, int fallback) const { return readInt(id, fallback); }
    static QUtils::ChannelColor* colour(void* p) { return static_cast<QUtils::ChannelColor*>(p); }
    static const QUtils::ChannelColor* colour(const void* p) {
        return static_cast<const QUtils::ChannelColor*>(p);
    }
    // A frame time truncated to a tick; times beyond a tick's range (or NaN) read at 0.
    static TimeValue tick(double t) {
        if (!(t > double(INT_MIN) - 1.0 && t < double(INT_MAX) + 1.0))
            return 0;
        return TimeValue(t);
    }

    IParamBlock2* pblock_ = nullptr;
    Bitmap* outputBitmap_ = nullptr;
    int registered_ = 0;
    uint32_t coreValue_ = 0;
    int filterOn_ = 1;
    uint32_t frameValue_ = 0;
    int active_ = 0;
    int filterObjectOn_ = 0;
    int channelIndex_ = -1;
    float multiplier_ = 1.0f;
    ClassDesc2* classDesc_ = nullptr;
    const MCHAR* trackName_ = nullptr;
};
