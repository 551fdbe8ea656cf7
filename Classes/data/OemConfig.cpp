/*
 * Gives each new configuration its starting value: removeTabWhenFunctionDisabled is on.
 */
#include "Classes/data/OemConfig.h"

OemConfig::OemConfig() {
    setRemoveTabWhenFunctionDisabled(true);
}

OemConfig::~OemConfig() = default;
