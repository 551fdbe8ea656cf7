#pragma once
// The end of the application's background work (see Dispatch.h).

namespace ns::dispatch {

// Waits until every block queued so far on the global queues has finished, for at most `seconds`
// of real time (the application's end: its workers must not run on into the destruction of
// statics); true when the queues ran dry in time. Called on the main thread, it serves the main
// run loop meanwhile, so a worker waiting for the main thread is not left waiting.
bool drainGlobalQueues(double seconds);

}  // namespace ns::dispatch
