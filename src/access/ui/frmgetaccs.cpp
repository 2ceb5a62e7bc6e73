/*
 * Asks for the access category of one room-access right and writes it for a person or a
 * controller. prepare fills the list with the categories of the given controller, each item
 * carrying the category's EL in its user data, and resets the choice. The selection handler keeps
 * m_category and the OK button in step with the chosen row. choose runs prepare and the modal
 * dialog, and change then hands the chosen EL and the check box to a write callback on a fresh
 * AccessRights.
 */
#include "access/ui/frmgetaccs.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ui/dialogbuttons.h"
#include "app/ui/slotguard.h"
#include "app/ui/windowtitlefit.h"
#include "common/messageservice.h"
#include "staff/accessrights.h"
#include "staff/stafferror.h"

TfrmGetAccs::TfrmGetAccs(const QSqlDatabase& db, QWidget* parent) : QDialog(parent), m_db(db)
{
    setObjectName(QStringLiteral("frmGetAccs"));
    setWindowTitle(QStringLiteral("Категория доступа в помещение"));
    setModal(true);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lbCategories"));
    m_cbAll = new QCheckBox(this);
    m_cbAll->setObjectName(QStringLiteral("cbAll"));
    const DialogButtons buttons = DialogButtons::make(this);
    m_btOK = buttons.ok;
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_cbAll);
    layout->addWidget(buttons.box);
    resize(320, 240);
    FitWindowTitle(this);
    // A category counts once it is chosen (selected), not when the list only puts its cursor on
    // the first row as it takes the focus.
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem*> chosen = m_list->selectedItems();
        m_btOK->setEnabled(!chosen.isEmpty());
        m_category = chosen.isEmpty() ? -1 : chosen.first()->data(Qt::UserRole).toInt();
    });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
}

bool TfrmGetAccs::prepare(int deviceId, const QString& allCaption)
{
    m_category = -1;
    // With signals blocked, clearing raises no selection change, so m_category and the OK button
    // are reset by hand just above and below.
    m_list->blockSignals(true);
    m_list->clear();
    m_list->blockSignals(false);
    m_btOK->setEnabled(false);
    m_cbAll->setText(allCaption);
    m_cbAll->setChecked(false);
    // An empty caption hides the box; since it is also unchecked here, forAll then gives false.
    m_cbAll->setHidden(allCaption.isEmpty());
    bool ok = false;
    // If reading the categories throws StaffError, the error is shown and false is returned, so
    // choose returns nullopt without showing the dialog.
    RunGuarded([&] {
        try {
            for (const AccessCategory& c : AccessRights(m_db).categoriesFor(deviceId)) {
                auto* item = new QListWidgetItem(c.name, m_list);
                item->setData(Qt::UserRole, c.el);
            }
            ok = true;
        } catch (const StaffError& e) {
            Msg::error(e.text());
        }
    });
    // OK waits for a click on a category.
    m_list->setCurrentRow(-1);
    m_btOK->setEnabled(false);
    m_list->setFocus();
    return ok;
}

bool TfrmGetAccs::forAll() const
{
    return m_cbAll->isChecked();
}

std::optional<int> TfrmGetAccs::choose(int deviceId, const QString& allCaption, bool* all)
{
    // Three cases give nullopt: the list could not be read, the dialog was cancelled, or it was
    // accepted (for example by a double-click) without a selected category.
    if (!prepare(deviceId, allCaption) || exec() != QDialog::Accepted || m_category < 0)
        return std::nullopt;
    if (all)
        *all = forAll();
    return m_category;
}

bool TfrmGetAccs::changeForStaff(int deviceId, int staffId)
{
    return change(deviceId, QStringLiteral("Для всех помещений"),
                  [&](AccessRights& rights, bool all, int accs) {
                      // Without the box, only the one right of this person at this controller
                      // changes.
                      if (!all) {
                          rights.changeRight(deviceId, staffId, accs);
                          return;
                      }
                      // Each line that changeAllRooms returns is shown as its own warning, and the
                      // change still counts as done.
                      for (const QString& line : rights.changeAllRooms(staffId, accs))
                          Msg::warning(line);
                  });
}

bool TfrmGetAccs::changeForDevice(int deviceId, int staffId)
{
    return change(deviceId, QStringLiteral("Для всех сотрудников"),
                  [&](AccessRights& rights, bool all, int accs) {
                      if (all)
                          rights.changeAllStaff(deviceId, accs);
                      else
                          rights.changeRight(deviceId, staffId, accs);
                  });
}

bool TfrmGetAccs::change(int deviceId, const QString& allCaption,
                         const std::function<void(AccessRights&, bool all, int accs)>& write)
{
    bool all = false;
    const std::optional<int> accs = choose(deviceId, allCaption, &all);
    // Cancelling writes nothing and returns false, so the caller skips its refresh.
    if (!accs)
        return false;
    bool done = false;
    RunGuarded([&] {
        try {
            AccessRights rights(m_db);
            write(rights, all, *accs);
            done = true;
        } catch (const StaffError& e) {
            Msg::warning(e.text());
        }
    });
    return done;
}
