#pragma once
// Folders of this checkout that tests and fuzz targets read: the resources (string tables, the
// brand settings sample), the emulator's demo data and the fuzz corpus. CMake writes their values
// into one source file of the build folder, so that no other compile command names where the
// checkout lives (the compiler cache then serves every clone alike).
extern "C" {
const char* cc_source_resources_dir();
const char* cc_source_emulator_demo_dir();
const char* cc_source_fuzz_corpus_dir();
}

#define CC_RESOURCES_DIR (cc_source_resources_dir())
#define CC_EMULATOR_DEMO_DIR (cc_source_emulator_demo_dir())
#define CC_FUZZ_CORPUS_DIR (cc_source_fuzz_corpus_dir())
