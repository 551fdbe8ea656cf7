#pragma once
// The records of a folder listing past its first 64 are placed in 64 KiB blocks
// (RestStorageServiceAdaptor+Listing.cpp), each freed when the last of its records goes. A holder
// that keeps a few records of many large listings for long must not keep a whole block alive for
// each: it copies them out (the chat rows do).

#include <cstddef>

// The number of listing blocks alive in the process now. Any thread.
std::size_t liveListingBlocks();
