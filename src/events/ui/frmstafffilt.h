#pragma once

#include <QDialog>
#include <QSqlDatabase>

class QTableWidget;
class IFilterTarget;

// "Выборка по сотруднику": narrows a data set to one person, by display name.
class TfrmStaffFilt : public QDialog
{
    Q_OBJECT
public:
    TfrmStaffFilt(const QSqlDatabase& db, IFilterTarget& target, QWidget* parent = nullptr);

    void selectStaff(int staffId);
    void Apply(); // "Применить"
    void Clear(); // "Очистить"

private:
    IFilterTarget& m_target;
    QTableWidget* m_dgStaff;
};
