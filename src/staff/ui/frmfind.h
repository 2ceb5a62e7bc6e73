#pragma once

#include <QDialog>
#include <QList>
#include <QSqlDatabase>
#include <optional>

#include "staff/findmatch.h"

class QComboBox;
class QPushButton;
class QRadioButton;
class QTableView;

// "Поиск": finds rows of a grid by the text of one of its visible columns, and, through the
// pseudo field "Номер карты", the owner of a pass by its number. Made once and reused; the
// grid moves to each row found.
class TfrmFIND : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmFIND(QWidget* parent = nullptr);

    // The database "Номер карты" looks passes up in.
    void setDatabase(const QSqlDatabase& db) { m_db = db; }

    // Prepares the field list from the grid's visible columns; nameColumn (the display name,
    // -1: none) is what "Номер карты" searches.
    void prepare(QTableView* grid, int nameColumn = -1);
    // Shown modally over the grid; true when some row was found.
    bool execute(QTableView* grid, int nameColumn = -1);
    // The same over a staff list: the identifier (idColumn's data in idRole) of the last row
    // found, nothing when none was.
    std::optional<int> findStaff(QTableView* grid, int idColumn, int nameColumn,
                                 int idRole = Qt::UserRole);

    // "Начать" and "Дальше".
    void startSearch();
    void nextSearch();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Searches from `row` on; the row found or -1.
    int searchFrom(int row);
    bool cardField() const;
    FindMatch::Where where() const;

    QSqlDatabase m_db;
    QTableView* m_grid = nullptr;
    QList<int> m_columns; // the grid column of each field item; -1 for "Номер карты"
    int m_nameColumn = -1;
    int m_lastFound = -1;
    bool m_anyFound = false;

    QComboBox* m_cbField;
    QComboBox* m_cbPattern;
    QRadioButton *m_rbStart, *m_rbAnywhere, *m_rbEnd;
    QRadioButton *m_rbCase, *m_rbNoCase;
    QPushButton* m_btStart;
    QPushButton* m_btNext;
    QPushButton* m_btClose;
};
