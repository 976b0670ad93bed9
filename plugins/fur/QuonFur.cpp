#include "plugins/fur/QuonFur.h"

#include "plugins/common/PluginTables.h"

Class_ID QuonFur::ClassID() {
    return Class_ID(plugintables::kQuonFurClass.classIDA, plugintables::kQuonFurClass.classIDB);
}
