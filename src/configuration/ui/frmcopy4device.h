#pragma once

#include <QDialog>
#include <QSqlDatabase>

class QLabel;
class QListWidget;
class QPushButton;

// "Копирование графиков": the intervals of one controller copied to the checked others, in one
// transaction; each target's zones are marked changed.
class TfrmCopy4Device : public QDialog
{
    Q_OBJECT
public:
    TfrmCopy4Device(const QSqlDatabase& db, int sourceDeviceId, QWidget* parent = nullptr);

    QList<int> checkedDevices() const;
    bool copied() const { return m_copied; }

public slots:
    void accept() override;

private:
    QSqlDatabase m_db;
    int m_source;
    bool m_copied = false;
    QLabel* m_lbSource;
    QListWidget* m_list;
    QPushButton* m_btOK;
    QPushButton* m_btCancel;
};
