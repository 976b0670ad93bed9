/*
 * Descriptors and parameter-block descriptions that build TestColorElement objects for the
 * template's tests. Each descriptor's Create returns a new TestColorElement as a ReferenceMaker
 * pointer, the same route the matte element's descriptor is used through. fullBlock lists every
 * parameter the template reads, with defaults that differ from the matte element's: filterOn and
 * shadowOn are 0, filterObject is 1 and multiplier is 2.5. bareBlock has only enabled (default 0)
 * and bitmap. That lets tests see what the template does when parameter 8, parameter 21 or the
 * name is absent.
 */
#include "tests/plugins/maskpass/TestElements.h"

#include "standins/host/ParamBlockDesc2.h"

namespace maskpasstest {

namespace {

// The two instances differ only in name and in the second half of the class ID, so the full and
// bare elements are distinct classes to the host.
class TestDesc : public ClassDesc2 {
public:
    TestDesc(const char* name, ULONG b) : name_(name), b_(b) {}
    int IsPublic() override { return 1; }
    // The pointer goes out through ReferenceMaker*, so callers must cast back through that base,
    // as newTestElement does, and not straight from void*.
    void* Create(BOOL) override { return static_cast<ReferenceMaker*>(new TestColorElement(this)); }
    const MCHAR* ClassName() override { return name_; }
    SClass_ID SuperClassID() override { return RENDER_ELEMENT_CLASS_ID; }
    Class_ID ClassID() override { return Class_ID(0x1234, b_); }
    const MCHAR* Category() override { return ""; }

private:
    const char* name_;
    ULONG b_;
};

TestDesc fullDesc("FullColorElement", 1);
TestDesc bareDesc("BareColorElement", 2);

// Each block description is tied to its descriptor and marked P_AUTO_CONSTRUCT, and its parameters
// are given in ID order with gaps where the template's IDs skip.
ParamBlockDesc2 fullBlock(0, "full", 0, &fullDesc, P_AUTO_CONSTRUCT, 0,
                          {
                              ParamDef(0, "enabled", TYPE_BOOL, 0, 0).Default(1),
                              ParamDef(1, "filterOn", TYPE_BOOL, 0, 0).Default(0),
                              ParamDef(2, "atmosphereOn", TYPE_BOOL, 0, 0).Default(1),
                              ParamDef(3, "shadowOn", TYPE_BOOL, 0, 0).Default(0),
                              ParamDef(4, "elementName", TYPE_STRING, 0, 0).Default(""),
                              ParamDef(5, "bitmap", TYPE_BITMAP, 0, 0),
                              ParamDef(8, "filterObject", TYPE_INT, 0, 0).Default(1),
                              ParamDef(21, "multiplier", TYPE_FLOAT, P_ANIMATABLE, 0).Default(2.5f),
                          });

ParamBlockDesc2 bareBlock(3, "bare", 0, &bareDesc, P_AUTO_CONSTRUCT, 0,
                          {
                              ParamDef(0, "enabled", TYPE_BOOL, 0, 0).Default(0),
                              ParamDef(5, "bitmap", TYPE_BITMAP, 0, 0),
                          });

} // namespace

// Any kind other than kFullBlock yields the bare descriptor.
ClassDesc2* testElementDesc(BlockKind kind) {
    return kind == kFullBlock ? static_cast<ClassDesc2*>(&fullDesc) : &bareDesc;
}

TestColorElement* newTestElement(BlockKind kind) {
    return static_cast<TestColorElement*>(
        static_cast<ReferenceMaker*>(testElementDesc(kind)->Create(0)));
}

} // namespace maskpasstest
