/*
 * Hosts a controller job in a log window: Memo2 holds the explanation, Memo1 the job's lines and
 * ProgressBar1 the gateway's progress. BeginWork locks the buttons, shows a wait cursor, signals
 * the main window's busy handler and routes progress to the embedded bar. EndWork runs OnWorkDone
 * once, undoes all of that and leaves only "Закрыть". runWork and runThreaded wrap a job in these
 * two calls and turn any exception into a line. The threaded form keeps the close button as a
 * cancel that sets an atomic flag, which the queued log and sink carry. While work runs, closing
 * never closes the window.
 */
#include "controllers/ui/frmlog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include "controllers/drivergateway.h"
#include "controllers/engine.h"
#include "controllers/jobthread.h"
#include "controllers/queuedprogresssink.h"
#include "controllers/queuedsynclog.h"
#include "controllers/ui/frmlogsynclog.h"
#include "controllers/ui/progressbarsink.h"

namespace {
// A process-wide handler shared by every log window, empty until setBusyHandler installs one.
std::function<void(bool)>& busyHandler()
{
    static std::function<void(bool)> handler;
    return handler;
}

void setMemoColor(QPlainTextEdit* memo, QPalette::ColorRole role)
{
    QPalette p = memo->palette();
    // The colour comes from the application palette, so Memo2 looks like a button face while it
    // explains and like an ordinary text field once the work ends.
    p.setColor(QPalette::Base, QApplication::palette().color(role));
    memo->setPalette(p);
}
} // namespace

TfrmLog::TfrmLog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmLog"));
    setWindowTitle(QStringLiteral("Протокол событий"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    m_memo2 = new QPlainTextEdit(this);
    m_memo2->setObjectName(QStringLiteral("Memo2"));
    m_memo2->setReadOnly(true);
    m_memo2->setMaximumHeight(80);
    m_memo1 = new QPlainTextEdit(this);
    m_memo1->setObjectName(QStringLiteral("Memo1"));
    m_memo1->setReadOnly(true);
    m_memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_memo1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_progressBar1 = new QProgressBar(this);
    m_progressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    m_progressBar1->setTextVisible(false);
    m_progressBar1->hide();
    m_barSink = std::make_unique<ProgressBarSink>(m_progressBar1);
    m_btnStart = new QPushButton(QStringLiteral("Начать"), this);
    m_btnStart->setObjectName(QStringLiteral("btnStart"));
    m_btnClose = new QPushButton(QStringLiteral("Отмена"), this);
    m_btnClose->setObjectName(QStringLiteral("btnClose"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_progressBar1, 1);
    buttons->addStretch();
    buttons->addWidget(m_btnStart);
    buttons->addWidget(m_btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_memo2);
    layout->addWidget(m_memo1, 1);
    layout->addLayout(buttons);
    resize(620, 420);

    connect(m_btnStart, &QPushButton::clicked, this, &TfrmLog::btnStartClick);
    connect(m_btnClose, &QPushButton::clicked, this, &TfrmLog::btnCloseClick);
}

TfrmLog::~TfrmLog()
{
    // m_barSink is destroyed with the window, so it is undesignated first when the window goes
    // away mid-job.
    if (m_working)
        SetProgressBar(nullptr);
    m_job.reset();
}

void TfrmLog::setBusyHandler(std::function<void(bool)> handler)
{
    busyHandler() = std::move(handler);
}

void TfrmLog::PrepareReport(const QString& title)
{
    Prepare();
    setWindowTitle(title);
    m_btnStart->hide();
    m_memo2->hide();
}

void TfrmLog::EndReport()
{
    setWindowTitle(QStringLiteral("Протокол событий"));
    m_btnStart->show();
    m_memo2->show();
}

void TfrmLog::Prepare()
{
    m_btnStart->setText(QStringLiteral("Начать"));
    m_btnStart->setEnabled(true);
    m_btnClose->setText(QStringLiteral("Отмена"));
    m_btnClose->setEnabled(true);
    m_memo1->clear();
    m_memo2->clear();
    setMemoColor(m_memo2, QPalette::Button);
}

void TfrmLog::setExplanation(const QString& text)
{
    QStringList l = m_memo2->toPlainText().split(QLatin1Char('\n'));
    if (l.isEmpty())
        l.append(QString());
    l[0] = text;
    m_memo2->setPlainText(l.join(QLatin1Char('\n')));
}

void TfrmLog::BeginWork()
{
    // A scope left from an earlier BeginWork is kept rather than replaced.
    if (!m_job)
        m_job = std::make_unique<DriverJobScope>();
    m_working = true;
    m_btnStart->setEnabled(false);
    m_btnClose->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (busyHandler())
        busyHandler()(true);
    m_progressBar1->setValue(0);
    m_progressBar1->show();
    SetProgressBar(m_barSink.get());
}

void TfrmLog::EndWork()
{
    if (OnWorkDone) {
        // The callback is moved out and cleared before the call, so one that reaches EndWork again
        // is not run twice, and a new OnWorkDone it sets is not lost.
        auto done = std::move(OnWorkDone);
        OnWorkDone = nullptr;
        done();
    }
    // The cursor and the busy state were set only by BeginWork, so an EndWork without it skips
    // restoring them and keeps the override-cursor stack balanced.
    if (m_working) {
        SetProgressBar(nullptr);
        QApplication::restoreOverrideCursor();
    }
    m_progressBar1->hide();
    m_btnStart->setEnabled(false);
    m_btnClose->setText(QStringLiteral("Закрыть"));
    m_btnClose->setEnabled(true);
    m_btnClose->setFocus();
    setMemoColor(m_memo2, QPalette::Base);
    m_memo2->setPlainText(QStringLiteral("Работа закончена\nНажмите кнопку ЗАКРЫТЬ"));
    if (m_working && busyHandler())
        busyHandler()(false);
    m_working = false;
    // Releasing the scope last ends the job's in-flight state only after the window has been
    // updated.
    m_job.reset();
}

void TfrmLog::addErrorLine(std::exception_ptr error)
{
    // Rethrowing is how the stored exception's type is recovered, and std::exception messages are
    // read as UTF-8.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        addLine(QString::fromUtf8(e.what()));
    } catch (...) {
        // Not ours to understand, but the window must still end the work.
        qWarning("log-window job ended by an exception that is not std::exception");
        addLine(QStringLiteral("Нештатная ситуация."));
    }
}

void TfrmLog::runWork(const std::function<void()>& job)
{
    BeginWork();
    try {
        job();
    } catch (...) {
        addErrorLine(std::current_exception());
    }
    EndWork();
}

void TfrmLog::runThreaded(const std::function<void(ISyncLog&)>& job)
{
    BeginWork();
    // The flag is reset before each run, since a cancel left over from the previous job would
    // otherwise stop this one at once.
    m_cancel = false;
    m_threaded = true;
    // The one button left to the operator while the job runs: it asks the job to stop.
    m_btnClose->setEnabled(true);
    try {
        // These are captured by reference and must outlive the job. pump is false because the
        // lines reach Memo1 through queued calls, not on this thread.
        FrmLogSyncLog target(this, false);
        QueuedSyncLog log(&target, this, &m_cancel);
        QueuedProgressSink progress(m_barSink.get(), this, &m_cancel);
        JobThread::run(QStringLiteral("log job"), [&] {
            // The sink is set on the job's thread, so the gateway's commands there report to the
            // queued sink, and the scope guard clears it even when the job throws.
            DriverGateway::setThreadProgressSink(&progress);
            auto reset = qScopeGuard([] { DriverGateway::setThreadProgressSink(nullptr); });
            job(log);
        });
    } catch (...) {
        addErrorLine(std::current_exception());
    }
    // The flag is cleared before EndWork, so a cancelWork after the job does nothing.
    m_threaded = false;
    EndWork();
}

void TfrmLog::cancelWork()
{
    if (!m_threaded)
        return;
    // The flag is atomic because the job's thread reads it, and the button is disabled so the
    // request is made only once.
    m_cancel = true;
    m_btnClose->setEnabled(false);
}

void TfrmLog::closeEvent(QCloseEvent* event)
{
    // The window stays until its job has ended; closing it asks the job to stop.
    if (m_working) {
        cancelWork();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TfrmLog::reject()
{
    if (m_working) {
        cancelWork();
        return;
    }
    QDialog::reject();
}

void TfrmLog::addLine(const QString& line)
{
    m_memo1->appendPlainText(line);
}

void TfrmLog::replaceLastLine(const QString& line)
{
    // BlockUnderCursor on the last block also takes the newline before it, so removing it and
    // appending leaves no blank line. A lone block has no preceding newline, so it is replaced
    // whole.
    QTextCursor c(m_memo1->document()->lastBlock());
    c.select(QTextCursor::BlockUnderCursor);
    if (m_memo1->document()->blockCount() > 1) {
        c.removeSelectedText();
        m_memo1->appendPlainText(line);
    } else {
        m_memo1->setPlainText(line);
    }
}

QStringList TfrmLog::lines() const
{
    const QString text = m_memo1->toPlainText();
    // An empty memo gives no lines rather than one empty string.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

void TfrmLog::btnStartClick()
{
    if (m_worker)
        m_worker();
}

void TfrmLog::btnCloseClick()
{
    if (m_working) {
        cancelWork();
        return;
    }
    close();
}
