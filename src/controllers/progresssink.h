#pragma once

#include <QString>

// Where the gateway shows the progress of a command: an embedded progress bar designated with
// SetProgressBar, or the progress window that the user interface installs with
// SetProgressWindow. Without either, progress is not shown and cannot be cancelled.
class IProgressSink
{
public:
    virtual ~IProgressSink() = default;
    virtual void start(const QString& text, int maximum) = 0;
    // Advances by n; false when the user has cancelled.
    virtual bool step(int n) = 0;
    virtual void finish() = 0;
};
