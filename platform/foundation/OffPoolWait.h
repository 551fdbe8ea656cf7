#pragma once
// ns::dispatch::OffPoolWait: while one lives on a thread of the global queue (Dispatch.h), that
// thread does not count as one of the pool's: a block that waits long for something outside the
// pool (a picture decoder's helper) lets the pool start another thread for the blocks queued
// meanwhile, past its cap if need be, instead of holding them back. On any other thread it does
// nothing. Made and ended on the same thread.

namespace ns::dispatch {

class OffPoolWait {
public:
    OffPoolWait();
    ~OffPoolWait();
    OffPoolWait(const OffPoolWait&) = delete;
    OffPoolWait& operator=(const OffPoolWait&) = delete;

private:
    bool left_ = false;
};

}  // namespace ns::dispatch
