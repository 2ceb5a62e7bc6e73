#pragma once

#include <functional>

#include <QDialog>
#include <QSqlDatabase>
#include <optional>

class QCheckBox;
class AccessRights;
class QListWidget;
class QPushButton;

// "Категория доступа в помещение": the category of a right, chosen from the list ACCESS_TYPE
// ("Охрана" only at a lock), with a check box "Для всех ..." captioned by the caller.
//
// Entry points for the work areas (each shows the dialog modally and writes on OK; true when
// something was written, so the caller refreshes):
// - changeForStaff(deviceId, staffId): staff mode "Изменить"; "Для всех помещений" changes
//   every right of the person (guard becomes allowed at passage devices; a controller of
//   unknown type is named in a message and left alone).
// - changeForDevice(deviceId, staffId): device mode "Изменить"; "Для всех сотрудников" changes
//   every right at the controller, otherwise the right of that person.
class TfrmGetAccs : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmGetAccs(const QSqlDatabase& db, QWidget* parent = nullptr);

    bool changeForStaff(int deviceId, int staffId);
    bool changeForDevice(int deviceId, int staffId);

    // The bare choice: the chosen category's EL (nullopt on cancel) and the check box.
    std::optional<int> choose(int deviceId, const QString& allCaption, bool* forAll = nullptr);

    // The steps of choose, for a caller that shows the dialog itself.
    bool prepare(int deviceId, const QString& allCaption);
    int category() const { return m_category; }
    bool forAll() const;
    void setDatabase(const QSqlDatabase& db) { m_db = db; }

private:
    // Asks for the category and runs the write with it (and "all" ticked or not); a refusal is
    // shown and gives false.
    bool change(int deviceId, const QString& allCaption,
                const std::function<void(AccessRights&, bool all, int accs)>& write);

    QSqlDatabase m_db;
    int m_category = -1;
    QListWidget* m_list;
    QCheckBox* m_cbAll;
    QPushButton* m_btOK;
};
