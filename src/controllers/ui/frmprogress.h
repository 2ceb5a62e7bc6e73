#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

// "Идет выполнение команды...": a small tool window on top of the others while a driver
// command runs. The cancel button hides it; the next step reports the cancel.
class TfrmProgress : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmProgress(QWidget* parent = nullptr);

    void setCommandText(const QString& text);
    void setMaximum(int maximum);
    // Advances by n, back to 0 at the maximum; a maximum of 0 keeps the bar at 0.
    void advance(int n);
    QProgressBar* bar() const { return m_pbTime; }
    QTimer* timer() const { return m_timer; }

private:
    QLabel* m_rxlCommand;
    QProgressBar* m_pbTime;
    QPushButton* m_sbCancel;
    QTimer* m_timer;
};
