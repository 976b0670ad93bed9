#pragma once
// Writes and reads the raw image file (layout in RIFormat.h).
//
// Writing: Create (or Append, then ReadHeader), WriteHeader for a new file, tags, Close, which
// writes the index and patches its offset into the header. Reading: Open, ReadHeader (loads the
// index, or rebuilds the directory by scanning the tags of a file that was never closed), then
// the directory queries and ReadTagData, or ReadAll; Close.
//
// Errors come back as ErrorMessageChain records whose place is "RIFile::<operation>" and whose
// code is -1 unless stated. A write fails when the stream reports an error or writes fewer bytes
// than asked.
//
// The file is outside input: ReadHeader and ReadAll check every size, count and offset against
// the file before they seek, loop or allocate, and a failed read leaves the file as it was.
#include "common/PList.h"
#include "plugins/rawimage/RIFileBase.h"

class PFileStream;

class RIFile : public RIFileBase {
public:
    RIFile();
    // Deletes the own stream (closing its file) and the directory.
    ~RIFile() override;
    RIFile(const RIFile&) = delete;
    RIFile& operator=(const RIFile&) = delete;

    // Starts a new file: with a caller's (open) stream uses it, else creates or empties the named
    // file in an own stream. Marks writing; the directory is cleared.
    // "Error creating file \"%s\" (%i)" with the system's code.
    ErrorMessageChain Create(const char* fileName, PStream* stream = nullptr) override;
    // Opens an existing file for reading (or uses the caller's stream); clears writing and the
    // directory. Same error text as Create.
    ErrorMessageChain Open(const char* fileName, PStream* stream = nullptr) override;
    // Opens an existing file for reading and writing; marks writing; the caller then calls
    // ReadHeader, which removes the old index so that new tags follow the last tag: it clears
    // the header's index offset first (an interrupted append leaves a file that reads by
    // scanning), then cuts the file where the index began. Until that ReadHeader has succeeded
    // the stream is not after the last tag, so Close writes no index there.
    ErrorMessageChain Append(const char* fileName, PStream* stream = nullptr) override;
    // When writing, writes the index of every tag written or found and patches its offset into
    // the header (not after an Append whose ReadHeader failed or was never called: the file is
    // left as it was); then closes the stream. After a tag header or payload that could not be
    // written in full, the file is cut back to where that tag began and the index lists only the
    // tags before it (tags written after the failure go too).
    // The stream pointer is cleared and the directory emptied in every case.
    ErrorMessageChain Close() override;

    // Feeds every tag to the reader in file order: 0, or -1 when the stream is not open, the
    // header or a tag is invalid, the reader stops, or the tags do not end at the file's end.
    int ReadAll(RawImageReader* reader) override;

    // The 32-byte header with index offset 0.
    ErrorMessageChain WriteHeader() override;
    // Tag 0x100.
    ErrorMessageChain WTSize(int width, int height) override;
    // Tag 0x101.
    ErrorMessageChain WTTag101(int32_t a, int32_t b, int32_t c) override;
    // Every channel with data, from the last to the first, through WTChan. At the first failure
    // the file is closed and the writing ends.
    ErrorMessageChain WTRegion(const RIRegion* region, int32_t w7, int32_t w8) override;
    // Tag 0x106 with one 80-byte record a channel. Both forms write the same bytes for the same
    // channels; the region form also sets the error code as the region writers do.
    ErrorMessageChain WTChannelInfo(const RIChannelList* list) override;
    ErrorMessageChain WTChannelInfo(const RIRegion* region) override;

    int GetNumTags() override;
    // Loads the directory: a rawimage::HeaderStatus, HEADER_OK (0), HEADER_NO_STREAM (-1) without
    // a stream (or when the file's size is unknown), HEADER_BAD_MAGIC (-2) when the header is
    // short or its magic wrong, HEADER_TAGS_CUT_SHORT (-3) when the scanned tags do not end at the
    // file's end (the tags before the fault stay in the directory), HEADER_SCAN_SEEK (-4) when a
    // seek of the scan fails, HEADER_BAD_INDEX (-5) when the index is invalid (nothing is loaded
    // and, when appending, nothing truncated), or else the stream's own code of a failing seek,
    // read or write. A valid index lies within the
    // file with exactly its count of records, each for a tag of at least 40 bytes between the
    // header and the index. Without an index, *channelMask receives the OR of the channel ids of
    // the region tags; with one it is left alone.
    int ReadHeader(int32_t* channelMask = nullptr) override;
    // First entry at or after start with that type; -1 if none or start is out of range.
    int FindTag(int32_t type, int start) override;
    // First region entry (0x102..0x105) after index; -1 if none or index is out of range.
    int FindNextRegion(int index) override;
    // The entry, null when out of range.
    const INFOTAG* GetTag(int index) override;
    // Payload size of the entry, -1 when out of range.
    int GetTagDataSize(int index) override;
    // Reads the entry's payload into buffer, answering a rawimage::TagDataStatus: TAG_DATA_OK (0);
    // TAG_DATA_OUT_OF_RANGE (-1) index out of range (or no buffer for a payload); TAG_DATA_SEEK
    // (-2) no stream or the seek failed; TAG_DATA_READ (-3) the read failed or was short.
    int ReadTagData(int index, void* buffer) override;

    // Region tags 0x102, 0x103, 0x104, 0x105 with width x height x 12, 8, 4, 4 bytes of data.
    // The error code becomes the code of the newest message of the result (0 on success).
    ErrorMessageChain WT3Float(const void* data, int32_t channelId, int x, int y, int width,
                               int height, int32_t w7, int32_t w8, int32_t channelIndex) override;
    ErrorMessageChain WT2Float(const void* data, int32_t channelId, int x, int y, int width,
                               int height, int32_t w7, int32_t w8, int32_t channelIndex) override;
    ErrorMessageChain WTFloat(const void* data, int32_t channelId, int x, int y, int width,
                              int height, int32_t w7, int32_t w8, int32_t channelIndex) override;
    ErrorMessageChain WTInt(const void* data, int32_t channelId, int x, int y, int width,
                            int height, int32_t w7, int32_t w8, int32_t channelIndex) override;
    // The region writer of the data type (1 float, 2 and 5 three floats, 3 two floats, 4 int);
    // any other type writes nothing and succeeds.
    ErrorMessageChain WTChan(const void* data, int32_t channelIndex, int32_t channelId,
                             int32_t dataType, int x, int y, int width, int height, int32_t w7,
                             int32_t w8) override;

    // Writes one tag header (w1 = payloadSize + 40) and records it in the directory; "Invalid tag
    // size." for a payload size that is negative or does not fit the size word.
    ErrorMessageChain WriteTagHeader(int32_t type, int32_t payloadSize, int32_t w2 = 0,
                                     int32_t w3 = 0, int32_t w4 = 0, int32_t w5 = 0, int32_t w6 = 0,
                                     int32_t w7 = 0, int32_t w8 = 0, int32_t w9 = 0);

    // Result of the last open or create, or the code of the newest error of the last region write.
    int errorCode() const { return errorCode_; }
    bool isWriting() const { return writing_; }

private:
    ErrorMessageChain openWith(const char* where, const char* fileName, PStream* stream,
                               uint32_t access, bool writing);
    ErrorMessageChain writeRegion(const char* where, int32_t type, const void* data,
                                  int32_t channelId, int x, int y, int width, int height,
                                  int32_t w7, int32_t w8, int32_t channelIndex);
    // The channel records from one of the two sources (the other is null).
    ErrorMessageChain writeChannelRecords(const char* where, int32_t count,
                                          const RIChannelListEntry* list,
                                          const RIRegionChannel* region);
    // Remembers the first tag that could not be written in full: the tags before it and where
    // it began.
    void writeFailed(int tagsBefore, int64_t tagStart);
    ErrorMessageChain writeIndex();
    int readIndex(int64_t indexOffset, int64_t fileSize);
    int scanTags(int64_t fileSize, int32_t* channelMask);
    int removeIndexForAppend(int64_t indexOffset);
    int dispatch(RawImageReader* reader, const unsigned char* header);

    PStream* stream_ = nullptr;
    PFileStream* ownStream_ = nullptr;
    int errorCode_ = 0;
    bool writing_ = false;
    PList<INFOTAG> directory_;
    // Directory index of the first tag that could not be written in full, -1 when none.
    int failedTag_ = -1;
    int64_t failedTagStart_ = 0;
    // Full position of the newest tag written.
    int64_t lastTagStart_ = 0;
    // Set by Append, cleared when its ReadHeader succeeds: until then Close writes no index.
    bool appendUnread_ = false;
};
