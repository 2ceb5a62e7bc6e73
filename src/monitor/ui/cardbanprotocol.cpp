/*
 * Runs a system-wide card ban inside the log window's modal loop. The work is queued with a zero
 * timer so that it starts once exec() is running. Each protocol line banInSystem returns is then
 * added to the window, which stays open as a report afterwards.
 */
#include "monitor/ui/cardbanprotocol.h"

#include <QScopeGuard>
#include <QTimer>

#include "common/ui/busyscope.h"
#include "common/ui/frame0.h"
#include "controllers/ui/frmlog.h"
#include "monitor/monitorcore.h"

CardBanProtocol::CardBanProtocol(MonitorCore& core, QWidget* parent)
    : m_core(core), m_parent(parent)
{
}

void CardBanProtocol::show(int cardId)
{
    // The window is created on first use and reused for every later ban. It belongs to the parent
    // widget.
    if (!m_window)
        m_window = new TfrmLog(m_parent);
    TfrmLog& log = *m_window;
    // A report, not a job to start: the job window comes back when it closes.
    log.PrepareReport(QStringLiteral("Протокол запрета карты"));
    // EndReport runs when show returns, which is after the modal loop has ended.
    const auto restore = qScopeGuard([&log] { log.EndReport(); });
    auto* frame = qobject_cast<Tframe0*>(m_parent);
    // A zero delay makes this run inside the loop exec() starts below, so the window is up and
    // painting while the ban works.
    QTimer::singleShot(0, &log, [&] {
        log.runWork([&] {
            // The busy indicator goes on the frame's host when the parent is a frame; otherwise no
            // host is given.
            BusyScope indicator(frame ? frame->host() : nullptr, true);
            for (const QString& line : m_core.banInSystem(cardId))
                log.addLine(line);
        });
    });
    log.exec();
}
