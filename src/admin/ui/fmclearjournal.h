#pragma once

#include <QDate>
#include <QDialog>

class QDateEdit;
class QLabel;

// "Очистка журнала событий": the date before which the journal's events are deleted, with the
// warning that they may not have reached the time sheets yet.
class TfmClearJournal : public QDialog
{
    Q_OBJECT
public:
    TfmClearJournal(const QDate& start, QWidget* parent = nullptr);
    QDate date() const;

private:
    void dateChanged();

    QDateEdit* m_deDate;
    QLabel* m_laNotice;
    bool m_first = true;
};
