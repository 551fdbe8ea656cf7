#pragma once
// What the platform does when another program hands cloud-client a document (--open FILE): the
// file is copied into the inbox folder of the documents folder ("<Documents>/Inbox", made
// readable by the user alone) under its own name, or "<stem>-<n><ext>" when that name is taken,
// and the application is told its file URL (ApplicationDriver::openURL). The source file is
// never changed.
//
// Main thread only.

#include <optional>
#include <string>

namespace host {

// Copies the regular file `source` into `inbox` (made when missing); the path of the copy, or
// nullopt with `error` set.
std::optional<std::string> copyIntoInbox(const std::string& source, const std::string& inbox, std::string& error);

// The "file://" URL of an absolute path, percent-encoded.
std::string fileURLOfPath(const std::string& path);

// Copies `source` into the application's inbox and hands its URL to the application delegate;
// false with `error` set when the file could not be placed.
bool handOverDocument(const std::string& source, std::string& error);

}  // namespace host
