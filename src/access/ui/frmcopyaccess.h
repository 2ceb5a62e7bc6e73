#pragma once

#include <QDialog>
#include <QSqlDatabase>

class QCheckBox;
class QLabel;
class QPushButton;
class MarkedList;
class TfrmCopyAccess1;

// "Копирование прав доступа": a person's rights copied to the persons marked in the list. For
// a target that already has rights TfrmCopyAccess1 asks whether to add ("Дополнить": only the
// rights he did not have) or replace; "Отмена" there ends the copy with nothing written. The
// whole copy is one transaction.
//
// Entry point for the work areas: copyFrom(staffId) shows the dialog modally; true when rights
// were copied, so the caller refreshes.
class TfrmCopyAccess : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmCopyAccess(const QSqlDatabase& db, QWidget* parent = nullptr);

    bool copyFrom(int staffId);

    // The steps of copyFrom, for a caller that shows the dialog itself.
    bool prepare(int staffId);
    bool copied() const { return m_copied; }
    void setDatabase(const QSqlDatabase& db) { m_db = db; }

public Q_SLOTS:
    void accept() override;

private:
    QSqlDatabase m_db;
    int m_source = 0;
    bool m_copied = false;
    QLabel* m_lbSource;
    MarkedList* m_staff;
    QCheckBox* m_cbZones;
    QPushButton* m_btOK;
    TfrmCopyAccess1* m_question;
};
