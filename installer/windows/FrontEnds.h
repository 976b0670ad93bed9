#pragma once
// The installer program's two front ends, the wizard window and the console dialogue, as the
// program's entry hands them to the run. They are static objects of the program, made at their
// first use and living until the process ends.
#include "installer/windows/KitsetupEntry.h"

KitsetupFrontEnds kitsetupFrontEnds();
