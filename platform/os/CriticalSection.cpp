#include "platform/os/CriticalSection.h"
// The lock is header-only; this unit keeps the header compiled on its own.
