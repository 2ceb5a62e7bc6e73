#pragma once

#include <QDialog>

#include "events/savedselections.h"

class QListWidget;
class QPushButton;

// "Открыть выборку": the operator's saved selections of one kind; "Открыть" (or Enter, or a
// double click) chooses one, "Удалить" (or Del) removes one after asking.
class TfrmFiltSaved : public QDialog
{
    Q_OBJECT
public:
    TfrmFiltSaved(SavedSelections& store, const QString& op, SavedSelections::Kind kind,
                  QWidget* parent = nullptr);

    // The chosen name after "Открыть".
    QString chosen() const { return m_chosen; }

    void OpenSelection();
    void DeleteSelection();

private:
    void fill();

    SavedSelections& m_store;
    QString m_operator;
    SavedSelections::Kind m_kind;
    QString m_chosen;
    QListWidget* m_list;
    QPushButton *m_btOpen, *m_btDelete, *m_btCancel;
};
