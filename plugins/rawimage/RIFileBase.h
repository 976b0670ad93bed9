/*
 * Declares the raw image file operations as pure virtual slots: creating, opening or appending to
 * a file over an optional stream, writing its header and tags, and reading it back. Reading goes
 * either tag by tag into a RawImageReader or through the directory that ReadHeader loads. In
 * RIFile, each tag writer appends one tag at the stream's position and records it in that
 * directory, and Close writes the directory out as the index.
 */
#pragma once
// The raw image file interface, in the renderer's slot order. RIFile is its implementation; the
// meaning of every operation is documented there.
#include "common/ErrorMsg.h"
#include "plugins/rawimage/RIFormat.h"
#include "plugins/rawimage/RIRecords.h"

#include <cstdint>

class PStream;
class RawImageReader;

class RIFileBase {
public:
    // Virtual, so an implementation is destroyed fully when it is deleted through this interface.
    virtual ~RIFileBase() = default;

    virtual ErrorMessageChain Create(const char* fileName, PStream* stream = nullptr) = 0;
    virtual ErrorMessageChain Open(const char* fileName, PStream* stream = nullptr) = 0;
    virtual ErrorMessageChain Close() = 0;
    // RIFile answers 0 on success and -1 on any failure, and walks the tags from the file's start
    // whatever the directory holds.
    virtual int ReadAll(RawImageReader* reader) = 0;
    virtual ErrorMessageChain WriteHeader() = 0;
    virtual ErrorMessageChain WTSize(int width, int height) = 0;
    virtual ErrorMessageChain WTTag101(int32_t a, int32_t b, int32_t c) = 0;
    virtual ErrorMessageChain WTRegion(const RIRegion* region, int32_t w7, int32_t w8) = 0;
    virtual ErrorMessageChain WTChannelInfo(const RIChannelList* list) = 0;
    virtual ErrorMessageChain WTChannelInfo(const RIRegion* region) = 0;
    virtual ErrorMessageChain Append(const char* fileName, PStream* stream = nullptr) = 0;
    virtual int GetNumTags() = 0;
    // RIFile fills channelMask only when it scans the tags, with the OR of every region tag's w2;
    // a file read through its index leaves it untouched.
    virtual int ReadHeader(int32_t* channelMask = nullptr) = 0;
    virtual int FindTag(int32_t type, int start) = 0;
    virtual int FindNextRegion(int index) = 0;
    virtual const INFOTAG* GetTag(int index) = 0;
    virtual int GetTagDataSize(int index) = 0;
    virtual int ReadTagData(int index, void* buffer) = 0;
    virtual ErrorMessageChain WT3Float(const void* data, int32_t channelId, int x, int y, int width,
                                       int height, int32_t w7, int32_t w8,
                                       int32_t channelIndex) = 0;
    virtual ErrorMessageChain WT2Float(const void* data, int32_t channelId, int x, int y, int width,
                                       int height, int32_t w7, int32_t w8,
                                       int32_t channelIndex) = 0;
    virtual ErrorMessageChain WTFloat(const void* data, int32_t channelId, int x, int y, int width,
                                      int height, int32_t w7, int32_t w8, int32_t channelIndex) = 0;
    virtual ErrorMessageChain WTInt(const void* data, int32_t channelId, int x, int y, int width,
                                    int height, int32_t w7, int32_t w8, int32_t channelIndex) = 0;
    // Unlike the other region writers, the channel index comes before the channel id. dataType
    // picks the writer, and a type with no region tag writes nothing and answers an empty chain.
    virtual ErrorMessageChain WTChan(const void* data, int32_t channelIndex, int32_t channelId,
                                     int32_t dataType, int x, int y, int width, int height,
                                     int32_t w7, int32_t w8) = 0;
};
