#pragma once

#include <QDate>
#include <QDialog>

class QDateEdit;

// "Просроченные пропуска" in its date form: the reference date of the expired-pass view.
// Made for each use.
class TFormExpired : public QDialog
{
    Q_OBJECT
public:
    explicit TFormExpired(QWidget* parent = nullptr);

    QDate date() const;
    // Asks modally; tomorrow unless the operator picks another date.
    static QDate askDate(QWidget* parent = nullptr);

private:
    QDateEdit* m_edDate;
};
