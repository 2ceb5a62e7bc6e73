#pragma once

#include <QDialog>
#include <functional>
#include <memory>

class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class ProgressBarSink;
class DriverJobScope;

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
    void setWorker(std::function<void()> worker) { m_worker = std::move(worker); }
    void BeginWork();
    void EndWork();
    // BeginWork, the job, EndWork, even when the job throws.
    void runWork(const std::function<void()>& job);

    // Job lines.
    void addLine(const QString& line);
    void replaceLastLine(const QString& line);
    QStringList lines() const;
    void setExplanation(const QString& text); // line 0 of Memo2

    QPlainTextEdit* Memo1() const { return m_memo1; }
    QPlainTextEdit* Memo2() const { return m_memo2; }

    // The main window's busy state while a job runs (installed by the main window).
    static void setBusyHandler(std::function<void(bool busy)> handler);

private:
    void btnStartClick();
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
};
