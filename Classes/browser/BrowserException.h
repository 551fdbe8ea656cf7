#pragma once
// BrowserException: the error the browser raises inside a tap when a listing by server path
// fails. It carries a name (what failed, "getFolderInfo") and a reason (the storage client's
// result code as decimal text); the tap catches it and hands it to handleException().
//
// Plain value; any thread.

#include <stdexcept>
#include <string>

class BrowserException : public std::runtime_error {
public:
    BrowserException(std::string name, std::string reason)
        : std::runtime_error(name + ": " + reason), name_(std::move(name)), reason_(std::move(reason)) {}

    const std::string& name() const { return name_; }
    const std::string& reason() const { return reason_; }

private:
    std::string name_;
    std::string reason_;
};
