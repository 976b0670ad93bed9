/*
 * Declares the material's one parameter-block descriptor as a static table, with a prepared
 * wrapper around it. Each entry chains the parameter's id, name, type, flags, default and range.
 * Entries with rollout controls pass through helpers that draw control ids from the library
 * counter, so the ids follow the order of this list, not the parameter ids. sssBlockDesc hands out
 * the descriptor, and prepareSSSBlockDesc prepares it through the wrapper.
 */
#include "plugins/fastsss/SSSParamBlock.h"

#include "plugins/common/ParamBlockPreparation.h"
#include "plugins/common/PluginEntry.h"
#include "plugins/fastsss/SSSClassDesc.h"

namespace fastsss {

namespace {

// This is the animatable flag, given to the three radii, the map and bump multipliers, subdivs,
// bias and trace depth.
constexpr int A = P_ANIMATABLE;

// Control ids come from the library's counter in declaration order: a spinner takes two
// (edit, then spinner), a swatch, a map button and a check box one each.
ParamDef spinner(ParamDef d, EditSpinnerType kind, float step) {
    // The ids are drawn in two statements because the order in which call arguments are evaluated
    // is unspecified; this keeps the edit box on the first id of the pair.
    const int edit = nextControlID();
    const int spin = nextControlID();
    return d.Spinner(kind, edit, spin, step);
}

ParamDef swatch(ParamDef d) {
    return d.UI(TYPE_COLORSWATCH, {nextControlID()});
}

ParamDef mapButton(ParamDef d) {
    return d.MapButton(nextControlID());
}

ParamDef checkBox(ParamDef d) {
    return d.CheckBox(nextControlID());
}

// Flags default to none, so only the entries given A are animatable.
ParamDef def(SSSParamId id, const char* name, ParamType2 type, int flags = 0) {
    return ParamDef(id, name, type, flags, 0);
}

// The elements of the brace list are evaluated in order, so control ids follow the order written
// here: prepass_rate takes 100 and 101, interpolation_samples 102 and 103, and
// back_texmap_multiplier ends on 127 and 128. Entries without a helper, such as color_multiplier,
// subdivs, bias, trace_depth, the bump trio and algorithm, take no control id.
ParamBlockDesc2 blockDesc(
    kSSSBlockId, "SkeletonTexmap parameters", 0, GetSkeletonTexmapDesc(), P_AUTO_CONSTRUCT, 0,
    {
        spinner(def(prepass_rate, "prepass_rate", TYPE_INT).Default(-1).Range(-100, 100),
                EDITTYPE_INT, SPIN_AUTOSCALE),
        spinner(def(interpolation_samples, "interpolation_samples", TYPE_INT)
                    .Default(128)
                    .Range(1, 1000),
                EDITTYPE_INT, SPIN_AUTOSCALE),
        spinner(def(diffuse_roughness, "diffuse_roughness", TYPE_FLOAT)
                    .Default(0.25f)
                    .Range(0.0f, 0.999f),
                EDITTYPE_FLOAT, 0.1f),
        spinner(
            def(shallow_radius, "shallow_radius", TYPE_WORLD, A).Default(5.0f).Range(0.0f, 1e9f),
            EDITTYPE_UNIVERSE, 0.1f),
        swatch(
            def(shallow_color, "shallow_color", TYPE_RGBA).Default(Color(0.616f, 0.584f, 0.357f))),
        spinner(def(deep_radius, "deep_radius", TYPE_WORLD, A).Default(10.0f).Range(0.0f, 1e9f),
                EDITTYPE_UNIVERSE, 0.1f),
        swatch(def(deep_color, "deep_color", TYPE_RGBA).Default(Color(0.8f, 0.0f, 0.0f))),
        spinner(
            def(backscatter_depth, "backscatter_depth", TYPE_WORLD).Default(0.0f).Range(0.0f, 1e6f),
            EDITTYPE_UNIVERSE, 1.0f),
        spinner(def(back_radius, "back_radius", TYPE_WORLD, A).Default(10.0f).Range(0.0f, 1e9f),
                EDITTYPE_UNIVERSE, 0.1f),
        swatch(def(back_color, "back_color", TYPE_RGBA).Default(Color(1.0f, 0.0f, 0.0f))),
        def(color_multiplier, "color_multiplier", TYPE_FLOAT).Default(1.0f).Range(1e-6f, 1e6f),
        def(deep_filter_multiplier, "deep_filter_multiplier", TYPE_FLOAT)
            .Default(1.0f)
            .Range(1e-6f, 1e6f),
        def(subdivs, "subdivs", TYPE_INT, A).Default(8).Range(1, 1000000),
        def(bias, "bias", TYPE_FLOAT, A).Default(0.0f).Range(-1e9f, 1e9f),
        def(trace_depth, "trace_depth", TYPE_FLOAT, A).Default(1.0f).Range(0.0f, 1e9f),
        mapButton(def(shallow_texmap, "shallow_texmap", TYPE_TEXMAP)),
        checkBox(def(shallow_texmap_on, "shallow_texmap_on", TYPE_BOOL).Default(1)),
        spinner(def(shallow_texmap_multiplier, "shallow_texmap_multiplier", TYPE_FLOAT, A)
                    .Default(100.0f)
                    .Range(0.0f, 100.0f),
                EDITTYPE_FLOAT, 1.0f),
        mapButton(def(deep_texmap, "deep_texmap", TYPE_TEXMAP)),
        checkBox(def(deep_texmap_on, "deep_texmap_on", TYPE_BOOL).Default(1)),
        spinner(def(deep_texmap_multiplier, "deep_texmap_multiplier", TYPE_FLOAT, A)
                    .Default(100.0f)
                    .Range(0.0f, 100.0f),
                EDITTYPE_FLOAT, 1.0f),
        mapButton(def(back_texmap, "back_texmap", TYPE_TEXMAP)),
        checkBox(def(back_texmap_on, "back_texmap_on", TYPE_BOOL).Default(1)),
        spinner(def(back_texmap_multiplier, "back_texmap_multiplier", TYPE_FLOAT, A)
                    .Default(100.0f)
                    .Range(0.0f, 100.0f),
                EDITTYPE_FLOAT, 1.0f),
        def(bump, "bump", TYPE_TEXMAP),
        def(bump_on, "bump_on", TYPE_BOOL).Default(1),
        def(bump_multiplier, "bump_multiplier", TYPE_FLOAT, A).Default(30.0f).Range(0.0f, 100.0f),
        def(algorithm, "algorithm", TYPE_INT).Default(kAlgorithmFast).Range(0, 1),
    });

// It is defined after blockDesc, so within this file the descriptor is constructed before the
// wrapper that refers to it.
PreparedParamBlockDesc preparedDesc(blockDesc);

} // namespace

// It returns the one static descriptor by reference; the material's UI invalidation uses this same
// object.
ParamBlockDesc2& sssBlockDesc() {
    return blockDesc;
}

void prepareSSSBlockDesc() {
    preparedDesc.prepare();
}

} // namespace fastsss
