/*
 * Copies one person's access rights to the persons marked in a MarkedList. prepare resets the
 * state and fills the list from StaffListQuery, leaving out the source person; copyFrom adds the
 * focus and exec. accept turns the marked ids into a plan through TfrmCopyAccess1, which asks only
 * about targets that already hold rights, then passes the plan and the schedule checkbox to
 * RightsCopy::copyPerson. m_source and m_question carry the source and the single question dialog
 * across these calls.
 */
#include "access/ui/frmcopyaccess.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "access/ui/frmcopyaccess1.h"
#include "access/ui/markedlist.h"
#include "access/ui/rightsdialogbuttons.h"
#include "app/ui/slotguard.h"
#include "common/messageservice.h"
#include "staff/accessrights.h"
#include "staff/rightscopy.h"
#include "staff/stafferror.h"
#include "staff/stafflistquery.h"

TfrmCopyAccess::TfrmCopyAccess(const QSqlDatabase& db, QWidget* parent) : QDialog(parent), m_db(db)
{
    setObjectName(QStringLiteral("frmCopyAccess"));
    setWindowTitle(QStringLiteral("Копирование прав доступа"));
    setModal(true);
    m_lbSource = new QLabel(this);
    m_lbSource->setObjectName(QStringLiteral("lbSource"));
    m_staff = new MarkedList(this);
    m_staff->setObjectName(QStringLiteral("mlStaff"));
    m_staff->setColumns({QStringLiteral("Таб№"), QStringLiteral("Сотрудник"),
                         QStringLiteral("Подразделение"), QStringLiteral("Должность")});
    m_cbZones = new QCheckBox(QStringLiteral("Копировать графики доступа"), this);
    m_cbZones->setObjectName(QStringLiteral("cbCopyZones"));
    const RightsDialogButtons buttons =
        RightsDialogButtons::make(this, m_staff->grid(), QStringLiteral("Отметить всех"),
                                  QStringLiteral("Исключить всех"), {m_cbZones});
    m_btOK = buttons.ok;
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_lbSource);
    layout->addWidget(m_staff, 1);
    layout->addLayout(buttons.layout);
    resize(720, 480);
    // One question dialog is created here as a child and reused for every target of every copy.
    m_question = new TfrmCopyAccess1(this);
    m_staff->connectButtons(buttons.markAll, buttons.clearAll, m_btOK);
}

bool TfrmCopyAccess::prepare(int staffId)
{
    m_source = staffId;
    m_copied = false;
    m_staff->clearRows();
    // Each opening starts with schedules copied and OK disabled.
    m_cbZones->setChecked(true);
    m_btOK->setEnabled(false);
    // An unsaved source returns false without any message, unlike TfrmAccess::prepare.
    if (staffId <= 0)
        return false;
    bool ok = false;
    RunGuarded([&] {
        const PersonHead h = AccessRights(m_db).personHead(staffId);
        m_lbSource->setText(QStringLiteral("Выделите в списке сотрудников, \r\nкоторым Вы хотите "
                                           "предоставить права доступа такие же как у ") +
                            QStringList{h.name, h.position, h.depart}.join(QStringLiteral("  ")));
        for (const StaffListRow& r : StaffListQuery(m_db).rows())
            if (r.staffId != staffId)
                m_staff->addRow(r.staffId, {r.tabNo.trimmed(), r.staffName, r.depart, r.ocupate});
        if (m_staff->rowCount() > 0)
            m_staff->grid()->setCurrentCell(0, 0);
        ok = true;
    });
    return ok;
}

bool TfrmCopyAccess::copyFrom(int staffId)
{
    if (!prepare(staffId))
        return false;
    m_staff->grid()->setFocus();
    exec();
    return m_copied;
}

void TfrmCopyAccess::accept()
{
    const QList<int> targets = m_staff->markedIds();
    // With nothing marked, OK does nothing and the dialog stays open.
    if (targets.isEmpty())
        return;
    RunGuarded([&] {
        AccessRights rights(m_db);
        const std::optional<QList<CopyTarget>> planned = m_question->plan(
            targets, [&](int id) { return !rights.rightsOf(id).isEmpty(); },
            [&](int id) { return rights.personHead(id).name; });
        if (!planned) {
            // Отмена in the question closes this dialog too, with nothing written and copied()
            // still false.
            reject();
            return;
        }
        const QList<CopyTarget>& plan = *planned;
        try {
            RightsCopy(m_db).copyPerson(m_source, plan, m_cbZones->isChecked());
        } catch (const StaffError& e) {
            Msg::warning(e.text());
            // An expected error keeps the dialog open with its marks, so the operator can change
            // them and press OK again.
            return;
        }
        // A plan emptied by skipping every target still closes with OK, but reports no copy.
        m_copied = !plan.isEmpty();
        QDialog::accept();
    });
}
