#include "Classes/media/MediaModule.h"

void MediaModule::install() {}
