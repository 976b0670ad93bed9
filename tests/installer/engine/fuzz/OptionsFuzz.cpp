// Fuzz entry of the installer's command line: the input is parsed as a whole command line with
// the program's escape byte and with none, and the options the program reads are looked up.
#include "FuzzSupport.h"
#include "installer/engine/OptionTable.h"
#include "platform/os/CommandLine.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    for (const char escape : {kOptionEscapeByte, '\\'}) {
        OptionTable table;
        const int rc = parseOptions(table, line.c_str(), escape);
        qkfuzz::check(rc == 0 || rc == OptionTable::kNotAnOption ||
                      rc == OptionTable::kUnclosedQuote);
        for (const char* name :
             {"gui", "quiet", "debug", "bin", "uninstall", "uninstallFile", "lang", "help"}) {
            const char* value = nullptr;
            if (table.getString(name, &value))
                qkfuzz::check(value != nullptr);
            int number = 0;
            table.getInt(name, &number);
        }
    }
    for (const std::string& word : os::splitCommandLine(line.c_str()))
        qkfuzz::check(word.size() <= size);
    return 0;
}
