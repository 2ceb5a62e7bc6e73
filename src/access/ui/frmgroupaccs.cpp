/*
 * Grants one access category at a controller to a group of staff who hold no right there yet.
 * grantFor runs prepare, then the modal dialog. prepare lists only staff missing from the
 * controller's holders, each with a mark column, and fills the categories for that controller.
 * accept sends the marked ids and the current category to AccessRights::grantGroup, and keeps its
 * result in m_granted, which grantFor returns. prepare must run before exec, because it sets
 * m_device and resets m_granted.
 */
#include "access/ui/frmgroupaccs.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "access/ui/markedlist.h"
#include "access/ui/rightsdialogbuttons.h"
#include "app/ui/slotguard.h"
#include "common/messageservice.h"
#include "staff/accessrights.h"
#include "staff/stafferror.h"
#include "staff/stafflistquery.h"

TfrmGroupAccs::TfrmGroupAccs(const QSqlDatabase& db, QWidget* parent) : QDialog(parent), m_db(db)
{
    setObjectName(QStringLiteral("frmGroupAccs"));
    setWindowTitle(QStringLiteral("Предоставление прав доступа группе"));
    setModal(true);
    m_lbDevice = new QLabel(this);
    m_lbDevice->setObjectName(QStringLiteral("lbDevice"));
    auto* hint = new QLabel(
        QStringLiteral("Укажите сотрудников , которым будет предоставлен доступ в устройстве"),
        this);
    m_staff = new MarkedList(this);
    m_staff->setObjectName(QStringLiteral("mlStaff"));
    m_staff->setColumns({QStringLiteral("Таб №"), QStringLiteral("Сотрудник"),
                         QStringLiteral("Отдел"), QStringLiteral("Должность")});
    auto* add = new QAction(QStringLiteral("Добавить"), m_staff->grid());
    add->setObjectName(QStringLiteral("actAdd"));
    m_staff->grid()->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_staff->grid()->addAction(add);
    // The context-menu command "Добавить" toggles the mark on the grid's current row.
    connect(add, &QAction::triggered, this,
            [this] { m_staff->toggle(m_staff->grid()->currentRow()); });
    auto* box = new QGroupBox(QStringLiteral("Предоставляемый доступ"), this);
    m_categories = new QListWidget(box);
    m_categories->setObjectName(QStringLiteral("lbCategories"));
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->addWidget(m_categories);
    const RightsDialogButtons buttons = RightsDialogButtons::make(
        this, m_categories, QStringLiteral("Выделить всех"), QStringLiteral("Отменить всех"));
    m_btOK = buttons.ok;
    auto* body = new QHBoxLayout;
    body->addWidget(m_staff, 3);
    body->addWidget(box, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_lbDevice);
    layout->addWidget(hint);
    layout->addLayout(body, 1);
    layout->addLayout(buttons.layout);
    resize(760, 480);
    setTabOrder(m_staff->grid(), m_categories);
    m_staff->connectButtons(buttons.markAll, buttons.clearAll, m_btOK);
}

bool TfrmGroupAccs::prepare(int deviceId)
{
    // Resetting m_granted means a cancelled or failed dialog reports 0 granted. A non-positive id
    // returns before any query runs.
    m_device = deviceId;
    m_granted = 0;
    m_staff->clearRows();
    m_categories->clear();
    m_btOK->setEnabled(false);
    if (deviceId <= 0)
        return false;
    bool ok = false;
    RunGuarded([&] {
        AccessRights rights(m_db);
        const QSet<int> holders = rights.holders(deviceId);
        // People who already hold a right at this controller are left out, and the tab number is
        // trimmed for display.
        for (const StaffListRow& r : StaffListQuery(m_db).rows())
            if (!holders.contains(r.staffId))
                m_staff->addRow(r.staffId, {r.tabNo.trimmed(), r.staffName, r.depart, r.ocupate});
        // When everyone already has a right, the message points to "Изменить" and false is
        // returned, so the dialog is not shown.
        if (m_staff->rowCount() == 0) {
            Msg::information(QStringLiteral("Всем сотрудникам определен доступ в это "
                                            "устройстве.\r\nВоспользуйтесь кнопкой ИЗМЕНИТЬ."));
            return;
        }
        try {
            for (const AccessCategory& c : rights.categoriesFor(deviceId)) {
                auto* item = new QListWidgetItem(c.name, m_categories);
                item->setData(Qt::UserRole, c.el);
            }
        } catch (const StaffError& e) {
            Msg::error(e.text());
            return;
        }
        // The first category is made current because accept needs a current item.
        m_categories->setCurrentRow(0);
        m_lbDevice->setText(rights.deviceName(deviceId));
        // The first staff row is made current so that "Добавить" has a row to act on.
        m_staff->grid()->setCurrentCell(0, 0);
        ok = true;
    });
    return ok;
}

int TfrmGroupAccs::grantFor(int deviceId)
{
    if (!prepare(deviceId))
        return 0;
    m_staff->grid()->setFocus();
    // The exec result is not checked; m_granted alone tells whether anything was written.
    exec();
    return m_granted;
}

// With nothing marked or no current category, this returns and the dialog stays open.
void TfrmGroupAccs::accept()
{
    const QList<int> ids = m_staff->markedIds();
    QListWidgetItem* category = m_categories->currentItem();
    if (ids.isEmpty() || !category)
        return;
    RunGuarded([&] {
        try {
            // m_granted changes only if grantGroup returns. On StaffError a warning is shown and
            // the dialog stays open for another try.
            m_granted = AccessRights(m_db).grantGroup(m_device, ids,
                                                      category->data(Qt::UserRole).toInt(), 0);
            QDialog::accept();
        } catch (const StaffError& e) {
            Msg::warning(e.text());
        }
    });
}
