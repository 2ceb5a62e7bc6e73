#pragma once

#include <QDate>
#include <QDialog>
#include <QSqlDatabase>

class QDateEdit;
class QTableWidget;

// "Журнал изменений пропусков и прав": who changed which pass or right, when, and what it was
// before and after, for a range of days.
//
// Entry point for any work area: TfrmAudit::showFor(db, parent) opens it (modal) on the last
// seven days.
class TfrmAudit : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmAudit(const QSqlDatabase& db, QWidget* parent = nullptr);

    static void showFor(const QSqlDatabase& db, QWidget* parent = nullptr);

    // Fills the grid with the entries of the days from..to.
    void load(const QDate& from, const QDate& to);
    int rowCount() const;

private:
    QSqlDatabase m_db;
    QDateEdit* m_from;
    QDateEdit* m_to;
    QTableWidget* m_grid;
};
