#pragma once
// CloudServiceDelegate: the receiver of the command engine's reports (CloudService). The engine
// holds it weakly. Every method has an empty default body, so a receiver overrides only what it
// needs; the engine calls a method only while its selector is set (CloudService::setDidFinishSelector
// and the others).
//
// Commands that did not run on the caller's thread (modes other than 1) are reported with
// requestFinished on the main thread while the thread that ran the command waits for it to return.

#include <memory>
#include <vector>

#include "platform/foundation/Value.h"

class CloudServiceCommand;

class CloudServiceDelegate {
public:
    using Command = std::shared_ptr<CloudServiceCommand>;
    // The list handed to requestBatchFinished.
    using BatchResultList = std::vector<ns::Value>;

    virtual ~CloudServiceDelegate() = default;

    virtual void requestStarted(const Command& /*command*/) {}
    // A command that was not run synchronously has ended (whatever its result).
    virtual void requestFinished(const Command& /*command*/) {}
    // The upload queue ran dry.
    virtual void requestBatchFinished(const std::shared_ptr<BatchResultList>& /*batchResult*/) {}
    virtual void requestFailed(const Command& /*command*/) {}
};
