#pragma once

#include <QDialog>
#include <QSqlDatabase>

class QListWidget;
class IFilterTarget;

// "Выборка по подразделению": narrows a data set to one department, by name (the journal by
// DEP_NAME, the staff lists by DEPART).
class TfrmFiltDepart : public QDialog
{
    Q_OBJECT
public:
    TfrmFiltDepart(const QSqlDatabase& db, IFilterTarget& target, QWidget* parent = nullptr);

    void selectDepart(const QString& name);
    void Apply(); // "Применить"
    void Clear(); // "Очистить"

private:
    IFilterTarget& m_target;
    QListWidget* m_lbDepart;
};
