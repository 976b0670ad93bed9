#include "installer/windows/FrontEnds.h"

// No front end is built into the program yet: an installation then cannot start, and the run
// reports so in its result (the debug log's "Installation finished (res=-1)").
KitsetupFrontEnds kitsetupFrontEnds() {
    return {};
}
