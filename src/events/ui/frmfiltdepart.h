#pragma once

#include <QSqlDatabase>

#include "events/ui/selectiondialog.h"

class QListWidget;

// "Выборка по подразделению": narrows a data set to one department, by name (the journal by
// DEP_NAME, the staff lists by DEPART).
class TfrmFiltDepart : public SelectionDialog
{
    Q_OBJECT
public:
    TfrmFiltDepart(const QSqlDatabase& db, IFilterTarget& target, QWidget* parent = nullptr);

    void selectDepart(const QString& name);

protected:
    QString chosenFilter() const override;

private:
    QListWidget* m_lbDepart;
};
