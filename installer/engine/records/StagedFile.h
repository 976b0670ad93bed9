#pragma once
// The installer's staged writes: the platform's one way of writing a file beside its target and
// renaming it over (platform/os/StagedFile.h), and the operations on one name it is made of
// (platform/os/NamedFiles.h), with what the installer adds: content read from its own streams.
#include "platform/os/NamedFiles.h"
#include "platform/os/StagedFile.h"

#include <cstdint>

class PStream;

using FileFacts = os::Facts;
using os::fileFacts;
using os::isPrivateFile;
using os::newFileMode;
using os::removeAbandonedStagingFiles;
using os::replaceWithSymbolicLink;
using os::syncFile;
using os::syncFileData;
using os::syncFileSystem;
using os::writeNewFile;

class StagedFile : public os::StagedFile {
public:
    // Appends `count` bytes read from the stream; false on a read or write failure or when the
    // stream ends early.
    bool copyFrom(PStream& source, uint64_t count);
};
