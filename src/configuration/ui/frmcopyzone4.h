#pragma once

#include <QDialog>
#include <QSqlDatabase>

class QLineEdit;
class QPushButton;
class QTableWidget;

// "Новый шаблон доступа": a template made from one person's rights under a name the operator
// edits. A name already taken writes nothing and keeps the dialog open.
class TfrmCopyZone4 : public QDialog
{
    Q_OBJECT
public:
    TfrmCopyZone4(const QSqlDatabase& db, int staffId, QWidget* parent = nullptr);

    int createdTemplate() const { return m_created; }

public slots:
    void accept() override;

private:
    QSqlDatabase m_db;
    int m_staffId;
    int m_created = 0;
    QLineEdit* m_edName;
    QTableWidget* m_grid;
    QPushButton* m_btOK;
    QPushButton* m_btCancel;
};

// The action "Создать шаблон доступа" for a person: refused with a message when the person has
// no rights. Returns false in every case (nothing for the caller to re-read).
bool CreateAccessTemplate(const QSqlDatabase& db, int staffId, QWidget* parent = nullptr);
