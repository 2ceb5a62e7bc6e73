#pragma once

#include <QDialog>
#include <QList>

class QTableWidget;
class QWidget;
struct StaffListRow;
class IFilterTarget;

// The frame of the selections by person and by department: a list over the buttons
// "Применить" (sets the chosen filter on the data set and switches it on), "Очистить" (clears
// it and switches it off) and "Закрыть" (leaves it as it was).
class SelectionDialog : public QDialog
{
    Q_OBJECT
public:
    void Apply();
    void Clear();

    // The staff grid of the selections ("Таб №", "Сотрудник"; the STAFF_ID kept with the
    // number), sorted by number.
    static QTableWidget* makeStaffGrid(QWidget* parent);
    static void fillStaffGrid(QTableWidget* grid, const QList<StaffListRow>& rows);
    static int staffIdAt(const QTableWidget* grid, int row);

protected:
    SelectionDialog(IFilterTarget& target, const QString& name, const QString& title,
                    QWidget* parent);
    // Puts the list above the buttons.
    void setList(QWidget* list);
    // The filter text of the chosen item; empty when none is chosen.
    virtual QString chosenFilter() const = 0;

    IFilterTarget& m_target;
};
