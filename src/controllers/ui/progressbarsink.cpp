/*
 * Drives an embedded bar from gateway progress, wrapping to 0 at the maximum; once the bar is
 * deleted, the guarded pointer is null and the calls do nothing.
 */
#include "controllers/ui/progressbarsink.h"

void ProgressBarSink::start(const QString&, int maximum)
{
    if (!m_bar)
        return;
    m_bar->setTextVisible(false);
    m_bar->setRange(0, qMax(0, maximum));
    m_bar->setValue(0);
}

bool ProgressBarSink::step(int n)
{
    if (!m_bar)
        return true;
    const int max = m_bar->maximum();
    int pos = max > 0 ? m_bar->value() + m_step * n : 0;
    if (pos >= max)
        pos = 0;
    m_bar->setValue(pos);
    return m_bar->isVisible();
}
