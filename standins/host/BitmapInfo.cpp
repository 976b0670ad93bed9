/*
 * Assignment overwrites the name too, so it is saved first and restored.
 */
#include "standins/host/BitmapInfo.h"

void BitmapInfo::CopyImageInfo(const BitmapInfo& from) {
    const std::string name = name_;
    *this = from;
    name_ = name;
}
