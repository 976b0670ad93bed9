// Two matte elements driven as the renderer drives render elements: render begin, then per
// frame registration in the core's list, activation and frame begin; the channel operations on
// two render threads over a small image whose samples carry object and material IDs; the
// pixels read back through readPixel; frame end and render end.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "common/ThreadTeam.h"
#include "plugins/maskpass/MaskPass.h"
#include "plugins/maskpass/MaskPassClassDesc.h"
#include "plugins/maskpass/MaskPassParamBlocks.h"
#include "standins/host/IParamBlock2.h"

namespace {

using QUtils::ChannelColor;
using namespace maskpass;

struct ImageSample {
    int objectID;
    int materialID;
};

// Four samples a pixel, each weighted a quarter.
using Pixel = std::vector<ImageSample>;

class ChannelBuffer : public QUtils::RegionChannelBuffer {
public:
    explicit ChannelBuffer(size_t n) : pixels(n) {}
    void getPixel(int index, void* out) override {
        *static_cast<ChannelColor*>(out) = pixels.at(size_t(index));
    }
    std::vector<ChannelColor> pixels;
};

// The renderer's side: what one frame does with every registered callback.
std::vector<std::vector<ChannelColor>> renderFrame(QUtils::QuonElementCore& elements,
                                                   const std::vector<Pixel>& image, int threads) {
    const QUtils::RegionChannelList& list = elements.getRegionChannels();
    std::vector<std::vector<ChannelColor>> out;
    for (int c = 0; c < list.count; ++c) {
        QUtils::RegionChannelCallback* cb = list.callbacks[c];
        EXPECT_EQ(cb->getValueType(), QUtils::CHANNEL_VALUE_COLOR);
        const int channel = cb->getSampleChannel();
        ChannelBuffer accumulated(image.size()), filtered(image.size());
        accumulated.weight = 0.5f;
        ThreadTeam team(static_cast<unsigned>(threads));
        team.run(image.size(), [&](size_t p) {
            ChannelColor acc;
            cb->clearValue(&acc, 0);
            for (const ImageSample& s : image[p]) {
                ChannelColor v;
                cb->clearValue(&v, 0);
                const int id =
                    channel == QUtils::SAMPLE_CHANNEL_MATERIAL_ID ? s.materialID : s.objectID;
                cb->sampleValue(&v, &id);
                cb->accumulate(&acc, &v, ChannelColor{0.1f, 0.25f, 0.4f}, 0, 0);
            }
            ChannelColor f = acc;
            cb->filterValue(&f, 0, nullptr, 0, 1.0f, 1.0f);
            filtered.pixels[p] = f;
            accumulated.pixels[p] = {acc.r / 2, acc.g / 2, acc.b / 2};
        });
        std::vector<ChannelColor> read(image.size());
        for (size_t p = 0; p < image.size(); ++p)
            cb->readPixel(0, 0, &read[p], &accumulated, &filtered, 0, int(p));
        out.push_back(read);
    }
    return out;
}

struct Deleter {
    void operator()(MaskPass* e) const { e->DeleteThis(); }
};

TEST(MaskPassRender, TwoElementsGiveTheirMasksFrameByFrame) {
    std::unique_ptr<MaskPass, Deleter> objects(
        static_cast<MaskPass*>(static_cast<ReferenceMaker*>(GetMaskPassDesc()->Create(0))));
    std::unique_ptr<MaskPass, Deleter> materials(
        static_cast<MaskPass*>(static_cast<ReferenceMaker*>(GetMaskPassDesc()->Create(0))));
    // Object IDs 1, 2, 3 as red, green, blue.
    IParamBlock2* pb = objects->GetParamBlock(0);
    pb->SetValue(R_gbufIDOn, 0, 1);
    pb->SetValue(B_gbufIDOn, 0, 1);
    // Material IDs: green for 7 only, read from the material-ID channel; the filter is off,
    // so its pixels come from the accumulation buffer.
    IParamBlock2* mb = materials->GetParamBlock(0);
    mb->SetValue(MatID, 0, 1);
    mb->SetValue(G_gbufID, 0, 7);
    mb->SetValue(filterOn, 0, 0);

    const std::vector<Pixel> image = {
        {{2, 7}, {2, 7}, {2, 7}, {2, 7}}, // all green object, material 7
        {{1, 0}, {1, 0}, {3, 7}, {3, 7}}, // half red, half blue
        {{9, 9}, {9, 9}, {9, 9}, {9, 9}}, // nothing chosen
        {{3, 1}, {2, 1}, {1, 1}, {0, 7}}, // a quarter of each
    };
    const float q = (0.1f + 0.25f + 0.4f) / 3.0f; // one sample's share
    const ChannelColor expectedObjects[] = {{0, 4 * q, 0}, {2 * q, 0, 2 * q}, {0, 0, 0}, {q, q, q}};
    const ChannelColor expectedMaterials[] = {{0, 4 * q, 0}, {0, 2 * q, 0}, {0, 0, 0}, {0, q, 0}};

    QUtils::QuonCore core;
    QUtils::QuonRenderElementBase* faces[] = {
        static_cast<QUtils::QuonRenderElementBase*>(
            objects->GetInterface(QUtils::QUON_RENDER_ELEMENT_INTERFACE)),
        static_cast<QUtils::QuonRenderElementBase*>(
            materials->GetInterface(QUtils::QUON_RENDER_ELEMENT_INTERFACE))};
    for (QUtils::QuonRenderElementBase* f : faces) {
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(f->isEnabled(), 1);
        f->renderBegin(0);
    }
    for (int frame = 0; frame < 2; ++frame) {
        QUtils::QuonElementCore elements(core);
        core.getFrameData().frameTime = 160.0 * frame;
        for (QUtils::QuonRenderElementBase* f : faces) {
            f->registerChannel(&elements);
            f->activate(&elements);
            f->frameBegin(&elements);
        }
        ASSERT_EQ(elements.getRegionChannels().count, 2);
        for (int c = 0; c < 2; ++c) {
            PluginInterface* face =
                elements.getRegionChannels().callbacks[c]->findInterface(2006100601);
            ASSERT_NE(face, nullptr);
            EXPECT_EQ(static_cast<QUtils::QuonRegionChannelCallback*>(face)->getBitmap(), nullptr);
        }
        const auto pixels = renderFrame(elements, image, 2);
        for (size_t p = 0; p < image.size(); ++p) {
            EXPECT_FLOAT_EQ(pixels[0][p].r, expectedObjects[p].r) << frame << " " << p;
            EXPECT_FLOAT_EQ(pixels[0][p].g, expectedObjects[p].g) << frame << " " << p;
            EXPECT_FLOAT_EQ(pixels[0][p].b, expectedObjects[p].b) << frame << " " << p;
            EXPECT_FLOAT_EQ(pixels[1][p].r, expectedMaterials[p].r) << frame << " " << p;
            EXPECT_FLOAT_EQ(pixels[1][p].g, expectedMaterials[p].g) << frame << " " << p;
            EXPECT_FLOAT_EQ(pixels[1][p].b, expectedMaterials[p].b) << frame << " " << p;
        }
        for (QUtils::QuonRenderElementBase* f : faces) {
            f->frameEnd(&elements);
            f->deactivate(&elements);
        }
    }
    for (QUtils::QuonRenderElementBase* f : faces)
        f->renderEnd(nullptr);
    EXPECT_EQ(objects->activeFlag(), 0);
}

} // namespace
