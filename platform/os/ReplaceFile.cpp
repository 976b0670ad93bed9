#include "platform/os/ReplaceFile.h"

#include "platform/os/LastError.h"

#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace os {

bool replaceFileContents(const std::string& path, const std::string& bytes, const char* tempTag) {
    const std::string temp = path + tempTag + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            setLastErrorFromErrno();
            ::unlink(temp.c_str());
            return false;
        }
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        setLastErrorFromErrno();
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

} // namespace os
