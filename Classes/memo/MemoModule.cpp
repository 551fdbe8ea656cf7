#include "Classes/memo/MemoModule.h"

void MemoModule::install() {}
