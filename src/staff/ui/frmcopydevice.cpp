/*
 * Copies the card loads of one device to the devices the operator marks, in the same pattern as
 * the staff rights copy. prepare lists every other device with its type and remembers which are
 * absent, and copyFrom runs the dialog. accept builds a plan, asking about each target that
 * already has holders. The "only present" box hides absent rows. RightsCopy::copyDevice carries
 * out the plan and returns problem lines, which are shown but do not keep the dialog open.
 */
#include "staff/ui/frmcopydevice.h"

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
#include "staff/ui/frmcopydevice1.h"
#include "staff/ui/markedlist.h"

TfrmCopyDevice::TfrmCopyDevice(const QSqlDatabase& db, QWidget* parent) : QDialog(parent), m_db(db)
{
    setObjectName(QStringLiteral("frmCopyDevice"));
    setWindowTitle(QStringLiteral("Копирование прав доступа устройств"));
    setModal(true);
    m_lbSource = new QLabel(this);
    m_lbSource->setObjectName(QStringLiteral("lbSource"));
    m_lbType = new QLabel(this);
    m_lbType->setObjectName(QStringLiteral("lbType"));
    auto* hint = new QLabel(QStringLiteral("Выделите в списке устройства, в которые будут "
                                           "загружены карты, такие же как в устройстве"),
                            this);
    hint->setWordWrap(true);
    m_devices = new MarkedList(this);
    m_devices->setObjectName(QStringLiteral("mlDevices"));
    m_devices->setCountFormat(QStringLiteral("выделено устройств : %d "));
    m_devices->setColumns({QStringLiteral("Устройство"), QStringLiteral("Тип")});
    m_cbPresent = new QCheckBox(QStringLiteral("Только обнаруженные устройства"), this);
    m_cbPresent->setObjectName(QStringLiteral("cbOnlyPresent"));
    auto* markAll = new QPushButton(QStringLiteral("Выделить все"), this);
    markAll->setObjectName(QStringLiteral("btMarkAll"));
    auto* clearAll = new QPushButton(QStringLiteral("Отменить все"), this);
    clearAll->setObjectName(QStringLiteral("btClearAll"));
    m_btOK = new QPushButton(QStringLiteral("OK"), this);
    m_btOK->setObjectName(QStringLiteral("btOK"));
    m_btOK->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("btCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(markAll);
    buttons->addWidget(clearAll);
    buttons->addStretch();
    buttons->addWidget(m_btOK);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_lbSource);
    layout->addWidget(m_lbType);
    layout->addWidget(hint);
    layout->addWidget(m_devices, 1);
    layout->addWidget(m_cbPresent);
    layout->addLayout(buttons);
    resize(520, 480);
    setTabOrder(m_devices->grid(), m_cbPresent);
    setTabOrder(m_cbPresent, markAll);
    setTabOrder(markAll, clearAll);
    setTabOrder(clearAll, m_btOK);
    setTabOrder(m_btOK, cancel);
    m_question = new TfrmCopyDevice1(this);
    connect(markAll, &QPushButton::clicked, m_devices, &MarkedList::markAll);
    connect(clearAll, &QPushButton::clicked, m_devices, &MarkedList::clearMarks);
    connect(m_cbPresent, &QCheckBox::toggled, this, &TfrmCopyDevice::filter);
    connect(m_devices, &MarkedList::markedChanged, this,
            [this](int n) { m_btOK->setEnabled(n > 0); });
    connect(m_btOK, &QPushButton::clicked, this, &TfrmCopyDevice::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TfrmCopyDevice::prepare(int deviceId)
{
    m_source = deviceId;
    m_copied = false;
    m_devices->clearRows();
    // m_absent runs parallel to the rows: entry r tells whether the device in row r is absent.
    m_absent.clear();
    m_btOK->setEnabled(false);
    if (deviceId <= 0)
        return false;
    bool ok = false;
    RunGuarded([&] {
        for (const RightsDevice& d : AccessRights(m_db).devices()) {
            // The source device fills the heading and is left out of the list, so it cannot be its
            // own target.
            if (d.id == deviceId) {
                m_lbSource->setText(d.name);
                m_lbType->setText(QStringLiteral("Тип устройства ") + d.typeName);
                continue;
            }
            m_devices->addRow(d.id, {d.name, d.typeName});
            m_absent << d.absent;
        }
        // The filter is applied after filling, so the box's current state holds for the new rows.
        filter();
        if (m_devices->rowCount() > 0)
            m_devices->grid()->setCurrentCell(0, 0);
        ok = true;
    });
    return ok;
}

void TfrmCopyDevice::filter()
{
    for (int r = 0; r < m_devices->rowCount(); ++r)
        m_devices->setRowHidden(r, m_cbPresent->isChecked() && m_absent.value(r));
}

bool TfrmCopyDevice::copyFrom(int deviceId)
{
    if (!prepare(deviceId))
        return false;
    m_devices->grid()->setFocus();
    exec();
    return m_copied;
}

void TfrmCopyDevice::accept()
{
    const QList<int> targets = m_devices->markedIds();
    if (targets.isEmpty())
        return;
    RunGuarded([&] {
        AccessRights rights(m_db);
        QList<CopyTarget> plan;
        bool decided = false;
        CopyMode forAll = CopyMode::Add;
        for (int id : targets) {
            // With no holders nothing can be replaced, so Add is taken without asking.
            if (rights.holders(id).isEmpty()) {
                plan << CopyTarget{id, CopyMode::Add};
                continue;
            }
            if (decided) {
                plan << CopyTarget{id, forAll};
                continue;
            }
            bool all = false;
            // The device question answers with TfrmCopyAccess1's Answer values and the same
            // apply-to-all flag.
            const TfrmCopyAccess1::Answer a = m_question->ask(rights.deviceName(id), &all);
            // Cancel closes the dialog with nothing copied, even for targets already planned.
            if (a == TfrmCopyAccess1::Answer::Cancel) {
                reject();
                return;
            }
            if (a == TfrmCopyAccess1::Answer::Skip)
                continue;
            const CopyMode mode =
                a == TfrmCopyAccess1::Answer::Replace ? CopyMode::Replace : CopyMode::Add;
            plan << CopyTarget{id, mode};
            // With the all box ticked, later targets that have holders take this mode unasked. A
            // Skip is never carried on.
            if (all) {
                decided = true;
                forAll = mode;
            }
        }
        QStringList problems;
        try {
            // Example: D1 has no holders, D2 is answered Skip, and D3 is answered Add. The plan is
            // D1 Add, D3 Add.
            problems = RightsCopy(m_db).copyDevice(m_source, plan);
        } catch (const StaffError& e) {
            Msg::warning(e.text());
            return;
        }
        if (!problems.isEmpty())
            Msg::warning(problems.join(QLatin1Char('\n')));
        // This is true only when some device was planned, so a run where every device was skipped
        // closes with false.
        m_copied = !plan.isEmpty();
        QDialog::accept();
    });
}
