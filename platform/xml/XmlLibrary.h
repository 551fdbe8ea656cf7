#pragma once
// The one-time set-up of libxml2 that every parser of the platform (XML documents, property
// lists) runs before it parses: the library is initialised once, and its generic error channel
// is silenced. libxml2 reports some failures about the input there whatever the parser's options
// say (encoding errors, with the offending document bytes), and those would reach stderr; the
// parsers report failures through their own errors instead.
//
// Threading: any thread. libxml2 keeps the channel per thread; the first call sets the default
// for threads that reach libxml2 later and each call covers its own thread (cheap after the
// first call on a thread).

namespace ns {

void prepareXmlLibrary();

}  // namespace ns
