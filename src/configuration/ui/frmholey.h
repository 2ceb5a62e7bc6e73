#pragma once

#include <QDialog>
#include <QSqlDatabase>

class QAction;
class QComboBox;
class QLabel;
class QTableWidget;

// The holiday calendar "Календарь праздничных дней": the holidays of the selected year, their
// entry and the transfer to the controllers.
class TfrmHoley : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmHoley(const QSqlDatabase& db, QWidget* parent = nullptr);

    int selectedYear() const;
    void selectYear(int year);

    void addHolidays();
    void editHoliday();
    void deleteHoliday();
    void clearYear();
    void autoFill();
    void sendList();

private:
    void reload();
    QAction* action(const char* name, const QString& text, void (TfrmHoley::*slot)());

    QSqlDatabase m_db;
    QComboBox* m_cbYear;
    QTableWidget* m_grid;
    QLabel* m_lbDiffer;
};
