/*
 * Shows a person's rooms as a checkable list and writes the checked set back through AccessRights.
 * prepare resets the state, fills the header line and adds one item per room, with the device id
 * in Qt::UserRole and the current right as its check state. editFor runs prepare, then exec.
 * accept collects the checked device ids and hands them to applyRooms, whose result becomes
 * changed(). m_staff carries the person from prepare to accept.
 */
#include "access/ui/frmaccess.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

#include "access/ui/rightsdialogbuttons.h"
#include "app/ui/slotguard.h"
#include "common/messageservice.h"
#include "staff/accessrights.h"
#include "staff/stafferror.h"

TfrmAccess::TfrmAccess(const QSqlDatabase& db, QWidget* parent) : QDialog(parent), m_db(db)
{
    setObjectName(QStringLiteral("frmAccess"));
    setWindowTitle(QStringLiteral("Список доступных помещений"));
    setModal(true);
    auto* hint = new QLabel(QStringLiteral("Укажите помещения, в которые разрешен доступ"), this);
    m_lbPerson = new QLabel(this);
    m_lbPerson->setObjectName(QStringLiteral("lbPerson"));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("clbDevices"));
    hint->setBuddy(m_list);
    const RightsDialogButtons buttons =
        RightsDialogButtons::make(this, m_list, QStringLiteral("Выделить все"),
                                  QStringLiteral("Отменить все"), {}, "btCheckAll", "btUncheckAll");
    m_btOK = buttons.ok;
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_lbPerson);
    layout->addWidget(hint);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons.layout);
    resize(440, 420);
    connect(buttons.markAll, &QPushButton::clicked, this, [this] { setAll(true); });
    connect(buttons.clearAll, &QPushButton::clicked, this, [this] { setAll(false); });
}

bool TfrmAccess::prepare(int staffId)
{
    // The state is reset before the id is checked, so a refused call leaves changed() false and
    // the list empty instead of showing the previous person.
    m_changed = false;
    m_staff = staffId;
    m_list->clear();
    if (staffId <= 0) {
        Msg::warning(QStringLiteral("Сначала сохраните информацию о сотруднике"));
        return false;
    }
    bool ok = false;
    // ok becomes true only when the lambda runs to its end, so a failed read makes prepare return
    // false and editFor opens nothing.
    RunGuarded([&] {
        AccessRights rights(m_db);
        const PersonHead h = rights.personHead(staffId);
        m_lbPerson->setText(QStringList{h.name, h.depart, h.position}.join(QStringLiteral("  ")));
        for (const RoomChoice& r : rights.rooms(staffId)) {
            auto* item = new QListWidgetItem(r.name, m_list);
            // The device id is stored on the item, and accept reads it back, so two rooms with the
            // same name are still told apart.
            item->setData(Qt::UserRole, r.deviceId);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(r.checked ? Qt::Checked : Qt::Unchecked);
        }
        // The first room is made current so that keyboard toggling starts at the top.
        if (m_list->count() > 0)
            m_list->setCurrentRow(0);
        ok = true;
    });
    return ok;
}

bool TfrmAccess::editFor(int staffId)
{
    if (!prepare(staffId))
        return false;
    m_list->setFocus();
    exec();
    return m_changed;
}

void TfrmAccess::setAll(bool checked)
{
    for (int i = 0; i < m_list->count(); ++i)
        m_list->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void TfrmAccess::accept()
{
    // Collected into a set, so a device listed twice is sent only once.
    QSet<int> checked;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->checkState() == Qt::Checked)
            checked.insert(m_list->item(i)->data(Qt::UserRole).toInt());
    try {
        // m_changed takes applyRooms' answer; when it throws, m_changed keeps the false set by
        // prepare and the dialog is rejected, so editFor reports no change.
        m_changed = AccessRights(m_db).applyRooms(m_staff, checked);
        QDialog::accept();
    } catch (const StaffError& e) {
        Msg::warning(e.text());
        reject();
    } catch (const std::exception& e) {
        ShowAppException(this, e);
        reject();
    }
}
