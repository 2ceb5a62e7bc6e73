#pragma once

#include <QDialog>
#include <QList>
#include <QSqlDatabase>

class QCheckBox;
class QLabel;
class QPushButton;
class MarkedList;
class TfrmCopyDevice1;

// "Копирование прав доступа устройств": a controller's rights copied to the controllers marked
// in the list (categories mapped by each target's device type, schedules kept only where the
// target has them). For a target that already has rights TfrmCopyDevice1 asks whether to
// replace or add; "Отмена" there ends the copy with nothing written. One transaction.
//
// Entry point for the work areas: copyFrom(deviceId) shows the dialog modally; true when rights
// were copied, so the caller refreshes.
class TfrmCopyDevice : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmCopyDevice(const QSqlDatabase& db, QWidget* parent = nullptr);

    bool copyFrom(int deviceId);

    // The steps of copyFrom, for a caller that shows the dialog itself.
    bool prepare(int deviceId);
    bool copied() const { return m_copied; }
    void setDatabase(const QSqlDatabase& db) { m_db = db; }

public Q_SLOTS:
    void accept() override;

private:
    void filter();

    QSqlDatabase m_db;
    int m_source = 0;
    bool m_copied = false;
    QList<bool> m_absent; // per row
    QLabel* m_lbSource;
    QLabel* m_lbType;
    MarkedList* m_devices;
    QCheckBox* m_cbPresent;
    QPushButton* m_btOK;
    TfrmCopyDevice1* m_question;
};
