#pragma once
// The receiver of a transfer's progress: the HTTP client's progress callbacks of a download or
// an upload chunk end here, as a fraction from 0.0 to 1.0 of the whole file. A download command
// and an upload queue entry are receivers. Called on the thread that runs the transfer's
// callbacks, so an implementation stores the value atomically.

class ProgressDelegate {
public:
    virtual ~ProgressDelegate() = default;
    virtual void setProgress(float progress) = 0;
};
