// quonraw90.bmi as the host sees it: loaded with dlopen, its entry function called, its exports
// read, and a file written by RIFile loaded into a bitmap through the reader it creates.
#include "RawBytes.h"
#include "TempDir.h"
#include "platform/host/ClassDesc.h"
#include "platform/host/bmm/BitmapIO.h"
#include "plugins/rawimage/RIFile.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// The defined global symbols of a 64-bit ELF shared object's dynamic symbol table.
std::set<std::string> exportedSymbols(const std::string& path) {
    const std::string image = qktest::readFile(path);
    std::set<std::string> names;
    if (image.size() < sizeof(Elf64_Ehdr))
        return names;
    Elf64_Ehdr eh;
    std::memcpy(&eh, image.data(), sizeof eh);
    std::vector<Elf64_Shdr> sections(eh.e_shnum);
    if (eh.e_shoff + sizeof(Elf64_Shdr) * eh.e_shnum > image.size())
        return names;
    std::memcpy(sections.data(), image.data() + eh.e_shoff, sizeof(Elf64_Shdr) * eh.e_shnum);
    for (const Elf64_Shdr& s : sections) {
        if (s.sh_type != SHT_DYNSYM || s.sh_link >= sections.size())
            continue;
        const Elf64_Shdr& strings = sections[s.sh_link];
        for (size_t off = 0; off + sizeof(Elf64_Sym) <= s.sh_size; off += sizeof(Elf64_Sym)) {
            Elf64_Sym sym;
            std::memcpy(&sym, image.data() + s.sh_offset + off, sizeof sym);
            const int bind = ELF64_ST_BIND(sym.st_info);
            if (sym.st_shndx != SHN_UNDEF && (bind == STB_GLOBAL || bind == STB_WEAK))
                names.insert(image.data() + strings.sh_offset + sym.st_name);
        }
    }
    return names;
}

class QuonRaw90Module : public ::testing::Test {
protected:
    void SetUp() override {
        handle = dlopen(QUONRAW90_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
    }
    void TearDown() override {
        if (handle)
            dlclose(handle);
    }
    template <class F> F entry(const char* name) {
        void* symbol = dlsym(handle, name);
        EXPECT_NE(symbol, nullptr) << name;
        return reinterpret_cast<F>(symbol);
    }
    void* handle = nullptr;
};

TEST_F(QuonRaw90Module, ExportsOnlyItsEntryPoints) {
    const std::set<std::string> expected = {"DllMain",      "LibDescription", "LibNumberClasses",
                                            "LibClassDesc", "LibVersion",     "CanAutoDefer"};
    EXPECT_EQ(exportedSymbols(QUONRAW90_PATH), expected);
}

TEST_F(QuonRaw90Module, EntryPointsAnswerTheHost) {
    auto dllMain = entry<BOOL (*)(HINSTANCE, ULONG, LPVOID)>("DllMain");
    auto description = entry<const char* (*)()>("LibDescription");
    auto numClasses = entry<int (*)()>("LibNumberClasses");
    auto classDesc = entry<ClassDesc* (*)(int)>("LibClassDesc");
    auto version = entry<ULONG (*)()>("LibVersion");
    auto canAutoDefer = entry<int (*)()>("CanAutoDefer");
    ASSERT_TRUE(dllMain && description && numClasses && classDesc && version && canAutoDefer);

    auto* module = reinterpret_cast<HINSTANCE>(handle);
    EXPECT_EQ(dllMain(module, DLL_PROCESS_ATTACH, nullptr), TRUE);
    EXPECT_EQ(dllMain(module, DLL_PROCESS_ATTACH, nullptr), FALSE) << "a second attach";
    EXPECT_EQ(dllMain(module, DLL_THREAD_ATTACH, nullptr), TRUE);
    EXPECT_STREQ(description(), "Quon image format I/O (Dravo Group)");
    EXPECT_EQ(numClasses(), 1);
    EXPECT_EQ(version(), 0x23281500u);
    EXPECT_EQ(canAutoDefer(), 1);
    for (int index : {-1, 1, 2})
        EXPECT_EQ(classDesc(index), nullptr) << index;
    ClassDesc* d = classDesc(0);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->ClassName(), "QNImgIO");
    EXPECT_EQ(d->SuperClassID(), BMM_IO_CLASS_ID);
    EXPECT_EQ(d->ClassID(), Class_ID(0xB, 0x1));
    EXPECT_STREQ(d->Category(), "Bitmap I/O");
    EXPECT_EQ(dllMain(module, DLL_PROCESS_DETACH, nullptr), TRUE);
    EXPECT_EQ(dllMain(module, DLL_PROCESS_ATTACH, nullptr), TRUE) << "attach after detach";
    dllMain(module, DLL_PROCESS_DETACH, nullptr);
}

TEST_F(QuonRaw90Module, ReadsAFileWrittenByRIFileIntoABitmap) {
    qktest::TempDir dir;
    const std::string name = dir.file("render.qnimg");
    {
        const float colour[2 * 2 * 3] = {0.25f, 0.5f, 1.0f, 1.5f, -0.2f, 0.0f,
                                         0.5f,  0.5f, 0.5f, 1.0f, 1.0f,  1.0f};
        const float alpha[2 * 3] = {1.0f, 1.0f, 1.0f, 0.5f, 0.5f, 0.5f};
        const RIRegionChannel channels[] = {{2, 1, 0, "RGB", colour}, {2, 2, 0, "Alpha", nullptr}};
        const RIRegion bucket = {0, 0, 2, 2, 2, channels};
        RIFile file;
        ASSERT_TRUE(file.Create(name.c_str()).isEmpty());
        ASSERT_TRUE(file.WriteHeader().isEmpty());
        ASSERT_TRUE(file.WTSize(2, 2).isEmpty());
        ASSERT_TRUE(file.WTChannelInfo(&bucket).isEmpty());
        ASSERT_TRUE(file.WTRegion(&bucket, 0, 0).isEmpty());
        ASSERT_TRUE(file.WT3Float(alpha, 2, 0, 1, 2, 1, 0, 0, 1).isEmpty());
        ASSERT_TRUE(file.Close().isEmpty());
    }
    auto dllMain = entry<BOOL (*)(HINSTANCE, ULONG, LPVOID)>("DllMain");
    auto classDesc = entry<ClassDesc* (*)(int)>("LibClassDesc");
    ASSERT_TRUE(dllMain && classDesc);
    dllMain(reinterpret_cast<HINSTANCE>(handle), DLL_PROCESS_ATTACH, nullptr);
    auto* io = static_cast<BitmapIO*>(classDesc(0)->Create());
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(io->Capability(), BMMIO_READER | BMMIO_EXTENSION);

    BitmapInfo info;
    info.SetName(name.c_str());
    ASSERT_EQ(io->GetImageInfo(&info), BMMRES_SUCCESS);
    EXPECT_EQ(info.Width(), 2);
    EXPECT_EQ(info.Height(), 2);
    EXPECT_EQ(info.Type(), BMM_TRUE_64);
    BitmapManager manager;
    BMMRES status = BMMRES_ERRORTAKENCARE;
    BitmapStorage* storage = io->Load(&info, &manager, &status);
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(status, BMMRES_SUCCESS);
    BMM_Color_64 pixels[4];
    ASSERT_EQ(storage->GetPixels(0, 0, 2, pixels), 1);
    ASSERT_EQ(storage->GetPixels(0, 1, 2, pixels + 2), 1);
    const WORD expected[4][4] = {{16383, 32767, 65535, 0},
                                 {65535, 0, 0, 0},
                                 {32767, 32767, 32767, 65535},
                                 {65535, 65535, 65535, 32767}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pixels[i].r, expected[i][0]) << i;
        EXPECT_EQ(pixels[i].g, expected[i][1]) << i;
        EXPECT_EQ(pixels[i].b, expected[i][2]) << i;
        EXPECT_EQ(pixels[i].a, expected[i][3]) << i;
    }
    storage->DeleteThis();
    io->DeleteThis();
    dllMain(reinterpret_cast<HINSTANCE>(handle), DLL_PROCESS_DETACH, nullptr);
}

} // namespace
