/*
 * Both overloads overwrite the single report with the latest failure, increment its count and
 * return null. The message form counts as generic only when no message is given.
 */
#include "standins/host/bmm/BitmapIO.h"

BitmapStorage* BitmapIO::ProcessImageIOError(BitmapInfo* bi, const char* message) {
    ++report_.count;
    report_.generic = message == nullptr;
    report_.number = 0;
    report_.message = message ? message : "";
    report_.fileName = bi ? bi->Name() : "";
    return nullptr;
}

BitmapStorage* BitmapIO::ProcessImageIOError(BitmapInfo* bi, int errorNumber) {
    ++report_.count;
    report_.generic = false;
    report_.number = errorNumber;
    report_.message.clear();
    report_.fileName = bi ? bi->Name() : "";
    return nullptr;
}
