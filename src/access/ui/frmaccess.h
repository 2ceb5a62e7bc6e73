#pragma once

#include <QDialog>
#include <QSqlDatabase>

class QLabel;
class QListWidget;
class QPushButton;

// "Список доступных помещений": the controllers a person may pass, as a check list.
//
// Entry point for the work areas: editFor(staffId) shows the dialog modally and writes the
// rights on OK (one transaction; the person's passes are rechecked). It returns true when a
// right changed, so the caller refreshes its grids. A person not yet saved (staffId <= 0) gets
// "Сначала сохраните информацию о сотруднике" and nothing opens.
class TfrmAccess : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmAccess(const QSqlDatabase& db, QWidget* parent = nullptr);

    bool editFor(int staffId);

    // The steps of editFor, for a caller that shows the dialog itself: fill it for the person
    // (false, with the message shown, when it cannot open); after OK, changed() tells whether a
    // right changed.
    bool prepare(int staffId);
    bool changed() const { return m_changed; }
    void setDatabase(const QSqlDatabase& db) { m_db = db; }

public Q_SLOTS:
    void accept() override;

private:
    void setAll(bool checked);

    QSqlDatabase m_db;
    int m_staff = 0;
    bool m_changed = false;
    QLabel* m_lbPerson;
    QListWidget* m_list;
    QPushButton* m_btOK;
};
