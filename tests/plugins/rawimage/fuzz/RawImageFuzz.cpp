// libFuzzer target over every path that reads a raw image file: RIFile's directory (index or
// scan) with its queries and tag reads, ReadAll, Append + ReadHeader + Close, and the load.
// Besides memory errors it checks that a failed read leaves the bytes unchanged and that
// ReadAll hands out only terminated names and regions that fill their payload.
#include "../TestStreams.h"
#include "plugins/rawimage/QNImgLoader.h"
#include "plugins/rawimage/RIFile.h"
#include "plugins/rawimage/RawImageReader.h"
#include "standins/host/bmm/BitmapStorage.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

class CheckingReader : public RawImageReader {
public:
    int acceptTag(const int32_t* w) override {
        type_ = w[0];
        return 1;
    }
    int imageSize(int, int, float aspect) override { return aspect == 1.0f; }
    int channelCount(int count) override { return count >= 0; }
    int channel(int, int, int, const char* name) override { return std::strlen(name) < 64; }
    int region(const void* data, int size, int, int, int, int width, int height, int,
               int) override {
        const int pixel = type_ == 0x102 ? 12 : type_ == 0x103 ? 8 : 4;
        check(int64_t(width) * height * pixel == size);
        check(size == 0 || data != nullptr);
        return 1;
    }

private:
    int32_t type_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        rawtest::MemStream stream(bytes);
        RIFile file;
        file.Open(nullptr, &stream);
        int32_t mask = 0;
        if (file.ReadHeader(&mask) == 0 || file.GetNumTags() > 0) {
            for (int i = 0; i < file.GetNumTags(); ++i) {
                const int n = file.GetTagDataSize(i);
                check(n >= 0 && size_t(n) <= size);
                std::vector<unsigned char> payload(static_cast<size_t>(n) + 1);
                file.ReadTagData(i, payload.data());
                file.FindNextRegion(i);
            }
        }
        CheckingReader reader;
        file.ReadAll(&reader);
        file.Close();
        check(stream.bytes() == bytes);
    }
    {
        rawtest::MemStream stream(bytes);
        RIFile file;
        file.Append(nullptr, &stream);
        if (file.ReadHeader() != 0) {
            check(stream.bytes() == bytes);
            // A failed append writes no index when it is closed.
            file.Close();
            check(stream.bytes() == bytes);
        }
    }
    {
        rawtest::MemStream stream(bytes);
        BitmapManager manager;
        manager.SetAllocationLimit(size_t(1) << 24);
        BitmapInfo info;
        BitmapStorage* storage = nullptr;
        const int rc = rawimage::loadQNImg(stream, info, &manager, &storage);
        check((rc == 0) == (storage != nullptr));
        if (storage)
            storage->DeleteThis();
        check(stream.bytes() == bytes);
    }
    return 0;
}
