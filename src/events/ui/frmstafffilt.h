#pragma once

#include <QSqlDatabase>

#include "events/ui/selectiondialog.h"

class QTableWidget;

// "Выборка по сотруднику": narrows a data set to one person, by display name.
class TfrmStaffFilt : public SelectionDialog
{
    Q_OBJECT
public:
    TfrmStaffFilt(const QSqlDatabase& db, IFilterTarget& target, QWidget* parent = nullptr);

    void selectStaff(int staffId);

protected:
    QString chosenFilter() const override;

private:
    QTableWidget* m_dgStaff;
};
