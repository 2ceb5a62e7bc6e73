#pragma once

#include <QDialog>
#include <QSqlDatabase>

class QLabel;
class QListWidget;
class QPushButton;
class MarkedList;

// "Предоставление прав доступа группе": the staff without a right at a controller, marked in a
// list, get a right there with the chosen category (schedule 0); rights that exist are never
// touched.
//
// Entry point for the work areas: grantFor(deviceId) shows the dialog modally and returns the
// number of rights granted (0 when cancelled or nothing to do). When everybody already has a
// right there the operator is told so and nothing opens.
class TfrmGroupAccs : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmGroupAccs(const QSqlDatabase& db, QWidget* parent = nullptr);

    int grantFor(int deviceId);

    // The steps of grantFor, for a caller that shows the dialog itself.
    bool prepare(int deviceId);
    int granted() const { return m_granted; }
    void setDatabase(const QSqlDatabase& db) { m_db = db; }

public Q_SLOTS:
    void accept() override;

private:
    QSqlDatabase m_db;
    int m_device = 0;
    int m_granted = 0;
    QLabel* m_lbDevice;
    MarkedList* m_staff;
    QListWidget* m_categories;
    QPushButton* m_btOK;
};
