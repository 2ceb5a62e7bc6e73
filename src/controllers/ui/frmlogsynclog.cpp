#include "controllers/ui/frmlogsynclog.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QTextBlock>

#include "controllers/ui/frmlog.h"

void FrmLogSyncLog::addLine(const QString& line)
{
    m_window->addLine(line);
    // The job runs on this thread: let the window show each line as it comes.
    if (m_pump)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void FrmLogSyncLog::replaceLastLine(const QString& line)
{
    m_window->replaceLastLine(line);
    if (m_pump)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QString FrmLogSyncLog::lastLine() const
{
    return m_window->Memo1()->document()->lastBlock().text();
}
