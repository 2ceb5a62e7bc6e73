/*
 * Copies one person's access rights to the people the operator marks in a list of everyone else.
 * prepare loads the source's heading and the other staff, and copyFrom runs the dialog. accept
 * builds a plan: people with no rights are added to without a question, while for the others a
 * second dialog asks to replace, add, skip or cancel, with an option to apply the answer to the
 * rest. RightsCopy carries out the whole plan, with or without access schedules, and copyFrom
 * reports whether anything was planned.
 */
#include "staff/ui/frmcopyaccess.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/ui/slotguard.h"
#include "common/messageservice.h"
#include "staff/accessrights.h"
#include "staff/rightscopy.h"
#include "staff/stafferror.h"
#include "staff/stafflistquery.h"
#include "staff/ui/frmcopyaccess1.h"
#include "staff/ui/markedlist.h"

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
    auto* markAll = new QPushButton(QStringLiteral("Отметить всех"), this);
    markAll->setObjectName(QStringLiteral("btMarkAll"));
    auto* clearAll = new QPushButton(QStringLiteral("Исключить всех"), this);
    clearAll->setObjectName(QStringLiteral("btClearAll"));
    m_btOK = new QPushButton(QStringLiteral("OK"), this);
    m_btOK->setObjectName(QStringLiteral("btOK"));
    m_btOK->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("btCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(markAll);
    buttons->addWidget(clearAll);
    buttons->addWidget(m_cbZones);
    buttons->addStretch();
    buttons->addWidget(m_btOK);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_lbSource);
    layout->addWidget(m_staff, 1);
    layout->addLayout(buttons);
    resize(720, 480);
    setTabOrder(m_staff->grid(), markAll);
    setTabOrder(markAll, clearAll);
    setTabOrder(clearAll, m_cbZones);
    setTabOrder(m_cbZones, m_btOK);
    setTabOrder(m_btOK, cancel);
    m_question = new TfrmCopyAccess1(this);
    connect(markAll, &QPushButton::clicked, m_staff, &MarkedList::markAll);
    connect(clearAll, &QPushButton::clicked, m_staff, &MarkedList::clearMarks);
    connect(m_staff, &MarkedList::markedChanged, this,
            [this](int n) { m_btOK->setEnabled(n > 0); });
    connect(m_btOK, &QPushButton::clicked, this, &TfrmCopyAccess::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TfrmCopyAccess::prepare(int staffId)
{
    m_source = staffId;
    // State is reset before the id check, so a refused call leaves nothing from the last run. An
    // id of 0 or less refuses.
    m_copied = false;
    m_staff->clearRows();
    m_cbZones->setChecked(true);
    m_btOK->setEnabled(false);
    if (staffId <= 0)
        return false;
    bool ok = false;
    // ok is set only at the end of the body, so an error partway leaves it false and copyFrom
    // opens no dialog.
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
    // Only accept sets m_copied, so cancel or Esc returns the false set in prepare.
    return m_copied;
}

void TfrmCopyAccess::accept()
{
    const QList<int> targets = m_staff->markedIds();
    // With nothing marked, the dialog stays open.
    if (targets.isEmpty())
        return;
    RunGuarded([&] {
        AccessRights rights(m_db);
        QList<CopyTarget> plan;
        bool decided = false;
        CopyMode forAll = CopyMode::Add;
        for (int id : targets) {
            // A person with no rights loses nothing, so Add is taken without asking.
            if (rights.rightsOf(id).isEmpty()) {
                plan << CopyTarget{id, CopyMode::Add};
                continue;
            }
            // After an answer given with the apply-to-all box, the rest who hold rights get that
            // mode unasked. Skip is never carried on, since it continues before the all check.
            if (decided) {
                plan << CopyTarget{id, forAll};
                continue;
            }
            bool all = false;
            const TfrmCopyAccess1::Answer a = m_question->ask(rights.personHead(id).name, &all);
            // Cancel drops the whole plan and closes the dialog, so nothing is copied.
            if (a == TfrmCopyAccess1::Answer::Cancel) {
                reject();
                return;
            }
            if (a == TfrmCopyAccess1::Answer::Skip)
                continue;
            const CopyMode mode =
                a == TfrmCopyAccess1::Answer::Replace ? CopyMode::Replace : CopyMode::Add;
            plan << CopyTarget{id, mode};
            if (all) {
                decided = true;
                forAll = mode;
            }
        }
        try {
            // Example: A has no rights, B answers Replace with all ticked, and C has rights. The
            // plan is A Add, B Replace, C Replace.
            RightsCopy(m_db).copyPerson(m_source, plan, m_cbZones->isChecked());
        } catch (const StaffError& e) {
            Msg::warning(e.text());
            return;
        }
        // If every target was skipped the plan is empty; the dialog still closes, but copyFrom
        // returns false.
        m_copied = !plan.isEmpty();
        QDialog::accept();
    });
}
