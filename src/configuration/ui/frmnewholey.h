#pragma once

#include <QDate>
#include <QDialog>
#include <QSqlDatabase>

class QCalendarWidget;
class QLineEdit;
class QPushButton;

// The holiday entry dialog: adding (each "Добавить" stores the clicked date and stays open) or
// changing one holiday ("ОК" stores and closes).
class TfrmNewHoley : public QDialog
{
    Q_OBJECT
public:
    // Adding within the year.
    TfrmNewHoley(const QSqlDatabase& db, int year, QWidget* parent = nullptr);
    // Changing the holiday of that date.
    TfrmNewHoley(const QSqlDatabase& db, const QDate& date, const QString& name,
                 QWidget* parent = nullptr);

    bool editing() const { return m_original.isValid(); }
    int added() const { return m_added; }
    void setDate(const QDate& date);

private:
    void build(int year);
    void store();

    QSqlDatabase m_db;
    QDate m_original;
    int m_added = 0;
    QCalendarWidget* m_calendar;
    QLineEdit* m_edName;
    QPushButton* m_btAdd;
    QPushButton* m_btClose;
};
