#pragma once

#include <QDialog>
#include <atomic>
#include <functional>
#include <memory>

class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class ProgressBarSink;
class DriverJobScope;
class ISyncLog;

// "Протокол событий": the log window of long controller jobs. The caller sets OnWorkDone,
// calls Prepare, puts its explanation into Memo2, sets the worker of btnStart and shows the
// window modally; the worker runs between BeginWork and EndWork and writes into Memo1.
class TfrmLog : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmLog(QWidget* parent = nullptr);
    ~TfrmLog() override;

    std::function<void()> OnWorkDone; // called once by EndWork, then cleared

    void Prepare();
    // Prepare for a report rather than a job: the title given, no start button and no
    // explanation, only the lines and "Закрыть" once the work is done.
    void PrepareReport(const QString& title);
    // A window kept for jobs after a report: the title, the start button and the explanation
    // come back.
    void EndReport();
    void setWorker(std::function<void()> worker) { m_worker = std::move(worker); }
    void BeginWork();
    void EndWork();
    // BeginWork, the job, EndWork, even when the job throws; the job runs on this thread.
    void runWork(const std::function<void()>& job);
    // BeginWork, the job on a thread of its own, EndWork on this thread (also when the job
    // throws: its message becomes a line). The window waits in a local event loop: it repaints,
    // and btnClose ("Отмена") asks the job to stop. The job must not touch widgets: it writes
    // into the log it is given (queued to Memo1, which also carries the cancel) and the
    // gateway's progress of its commands reaches ProgressBar1 by queued calls.
    void runThreaded(const std::function<void(ISyncLog& log)>& job);
    // Asks a threaded job to stop (between controllers; a command in flight is cancelled).
    void cancelWork();
    bool cancelRequested() const { return m_cancel.load(); }

    // Job lines.
    void addLine(const QString& line);
    void replaceLastLine(const QString& line);
    QStringList lines() const;
    void setExplanation(const QString& text); // line 0 of Memo2

    QPlainTextEdit* Memo1() const { return m_memo1; }
    QPlainTextEdit* Memo2() const { return m_memo2; }

    // The main window's busy state while a job runs (installed by the main window).
    static void setBusyHandler(std::function<void(bool busy)> handler);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void btnStartClick();
    void addErrorLine(std::exception_ptr error);
    void btnCloseClick();

    QPlainTextEdit* m_memo1;
    QPlainTextEdit* m_memo2;
    QPushButton* m_btnStart;
    QPushButton* m_btnClose;
    QProgressBar* m_progressBar1;
    std::unique_ptr<ProgressBarSink> m_barSink;
    std::function<void()> m_worker;
    // The job counts as in flight from BeginWork to EndWork: timers skip their tick and
    // navigation waits, while the job's own commands run one after another.
    std::unique_ptr<DriverJobScope> m_job;
    bool m_working = false;
    bool m_threaded = false; // a threaded job is in flight
    std::atomic<bool> m_cancel{false};
};
