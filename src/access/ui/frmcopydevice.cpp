/*
 * Copies one controller's card list to the controllers marked in a MarkedList. prepare reads every
 * device: the source fills the two header labels, and every other device becomes a row, with its
 * absent flag kept in m_absent. filter hides the absent rows while the checkbox is on. accept
 * builds the plan through TfrmCopyDevice1, asking only about targets that have holders, then hands
 * it to RightsCopy::copyDevice and shows any problems it returns before the dialog closes.
 */
#include "access/ui/frmcopydevice.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "access/ui/frmcopydevice1.h"
#include "access/ui/markedlist.h"
#include "access/ui/rightsdialogbuttons.h"
#include "app/ui/slotguard.h"
#include "common/messageservice.h"
#include "staff/accessrights.h"
#include "staff/rightscopy.h"
#include "staff/stafferror.h"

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
    const RightsDialogButtons buttons = RightsDialogButtons::make(
        this, m_cbPresent, QStringLiteral("Выделить все"), QStringLiteral("Отменить все"));
    m_btOK = buttons.ok;
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_lbSource);
    layout->addWidget(m_lbType);
    layout->addWidget(hint);
    layout->addWidget(m_devices, 1);
    layout->addWidget(m_cbPresent);
    layout->addLayout(buttons.layout);
    resize(520, 480);
    setTabOrder(m_devices->grid(), m_cbPresent);
    m_question = new TfrmCopyDevice1(this);
    m_devices->connectButtons(buttons.markAll, buttons.clearAll, m_btOK);
    connect(m_cbPresent, &QCheckBox::toggled, this, &TfrmCopyDevice::filter);
}

bool TfrmCopyDevice::prepare(int deviceId)
{
    m_source = deviceId;
    m_copied = false;
    m_devices->clearRows();
    // m_absent is rebuilt in step with the rows: index r holds the flag of row r.
    m_absent.clear();
    m_btOK->setEnabled(false);
    if (deviceId <= 0)
        return false;
    bool ok = false;
    RunGuarded([&] {
        for (const RightsDevice& d : AccessRights(m_db).devices()) {
            // The source fills the labels and gets no row, so it can never be its own target.
            if (d.id == deviceId) {
                m_lbSource->setText(d.name);
                m_lbType->setText(QStringLiteral("Тип устройства ") + d.typeName);
                continue;
            }
            m_devices->addRow(d.id, {d.name, d.typeName});
            // Appended right after addRow so the indices match the rows; filter relies on this.
            m_absent << d.absent;
        }
        // Applied once after filling, because the checkbox is not reset by prepare and keeps its
        // state from an earlier opening.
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
    // With nothing marked, OK does nothing and the dialog stays open.
    if (targets.isEmpty())
        return;
    RunGuarded([&] {
        AccessRights rights(m_db);
        const std::optional<QList<CopyTarget>> planned = m_question->plan(
            targets, [&](int id) { return !rights.holders(id).isEmpty(); },
            [&](int id) { return rights.deviceName(id); });
        if (!planned) {
            // Отмена in the question closes this dialog too, with nothing written.
            reject();
            return;
        }
        const QList<CopyTarget>& plan = *planned;
        QStringList problems;
        try {
            problems = RightsCopy(m_db).copyDevice(m_source, plan);
        } catch (const StaffError& e) {
            Msg::warning(e.text());
            // An expected error keeps the dialog open with its marks, so the operator can change
            // them and retry.
            return;
        }
        // Problems come back as lines of text after the copy has run; they are shown together, and
        // the dialog still closes as a copy.
        if (!problems.isEmpty())
            Msg::warning(problems.join(QLatin1Char('\n')));
        // A plan emptied by skipping every target closes with OK but reports no copy.
        m_copied = !plan.isEmpty();
        QDialog::accept();
    });
}
