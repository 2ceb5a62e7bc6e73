#pragma once

#include <QPointer>
#include <QProgressBar>

#include "controllers/progresssink.h"

// An embedded progress bar designated for the gateway's progress (SetProgressBar): it is
// reset on start, advances by its step size and reports a cancel once it is hidden.
class ProgressBarSink : public IProgressSink
{
public:
    explicit ProgressBarSink(QProgressBar* bar, int stepSize = 1) : m_bar(bar), m_step(stepSize) {}

    void start(const QString& text, int maximum) override;
    bool step(int n) override;
    void finish() override {}

private:
    QPointer<QProgressBar> m_bar;
    int m_step;
};
