#pragma once
// OemConfig: the class of the build and brand configuration that the application makes, once,
// at start-up (the last level of CommonAppConfig > AppConfig > CommonOemConfig > OemConfig).
// Tabs of functions that the server's policy switches off are removed rather than disabled.
//
// Threading and ownership as CommonAppConfig.

#include "Classes/data/CommonOemConfig.h"

class OemConfig : public CommonOemConfig {
public:
    // The levels above, then removeTabWhenFunctionDisabled YES.
    OemConfig();
    ~OemConfig() override;
};
