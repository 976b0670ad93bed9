/*
 * Implements the render-element services on the element's first parameter block. The enabled
 * switch is read and written as an integer parameter of that block. The rollout is a small dialog
 * that only holds the element and reports its class id.
 */
#include "standins/qrender/QuonRenderElement.h"

#include <new>

#include "standins/host/IParamBlock2.h"

namespace {

constexpr ParamID kEnabled = 0;

class ElementDialog : public SFXParamDlg {
public:
    ElementDialog(IRenderElement* element, IRendParams*) : element_(element) {}

    Class_ID ClassID() override { return element_ ? element_->ClassID() : Class_ID(); }
    // The dynamic_cast leaves the dialog holding null when the target is not a render element, and
    // ClassID then answers a default Class_ID.
    void SetThing(ReferenceTarget* m) override { element_ = dynamic_cast<IRenderElement*>(m); }
    ReferenceTarget* GetThing() override { return element_; }
    void DeleteThis() override { delete this; }

private:
    IRenderElement* element_;
};

IParamBlock2* blockOf(IRenderElement* element) {
    return element ? element->GetParamBlock(0) : nullptr;
}

} // namespace

void QuonRenderElement::SetEnabled(IRenderElement* element, BOOL enabled) {
    if (IParamBlock2* pb = blockOf(element))
        pb->SetValue(kEnabled, 0, int(enabled));
}

BOOL QuonRenderElement::IsEnabled(IRenderElement* element) {
    IParamBlock2* pb = blockOf(element);
    return pb ? pb->GetInt(kEnabled) : FALSE;
}

int QuonRenderElement::isEnabled(IRenderElement* element) {
    return IsEnabled(element) ? 1 : 0;
}

SFXParamDlg* QuonRenderElement::CreateParamDialog(IRenderElement* element, IRendParams* ip) {
    if (!element)
        return nullptr;
    // With nothrow, a failed allocation returns null rather than throwing.
    return new (std::nothrow) ElementDialog(element, ip);
}
