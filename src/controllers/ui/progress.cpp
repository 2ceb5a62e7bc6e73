/*
 * Keeps at most one progress window in a guarded global and installs a sink at static
 * initialisation, so the gateway reports through it. Showing first closes and deletes any previous
 * window. Stepping advances the window and returns whether it is visible, so a hidden window reads
 * as a cancel. Closing stops the timer and deletes the window, which clears the guarded pointer.
 */
#include "controllers/ui/progress.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include "controllers/engine.h"
#include "controllers/progresssink.h"
#include "controllers/ui/frmprogress.h"

namespace {
QPointer<TfrmProgress> g_window;

// The gateway shows its progress in this window unless a bar is designated.
class ProgressWindowSink : public IProgressSink
{
public:
    void start(const QString& text, int maximum) override
    {
        // Without a widget application no window is made, and step then reports no cancel.
        if (qobject_cast<QApplication*>(QCoreApplication::instance()))
            ShowProgress(text, maximum);
    }
    bool step(int n) override { return StepProgress(n); }
    void finish() override { CloseProgress(); }
};

ProgressWindowSink g_sink;
const bool g_installed = [] {
    SetProgressWindow(&g_sink);
    return true;
}();
} // namespace

void ShowProgress(const QString& text, int maximum)
{
    CloseProgress();
    g_window = new TfrmProgress;
    g_window->setMaximum(maximum);
    g_window->setCommandText(text);
    g_window->show();
}

bool StepProgress(int n)
{
    if (!g_window)
        return true;
    const bool visible = g_window->isVisible();
    g_window->advance(n);
    return visible;
}

void CloseProgress()
{
    if (!g_window)
        return;
    g_window->timer()->stop();
    g_window->close();
    delete g_window.data();
}

void StartProgressTimer()
{
    if (g_window)
        g_window->timer()->start();
}

TfrmProgress* CurrentProgressWindow()
{
    return g_window.data();
}
