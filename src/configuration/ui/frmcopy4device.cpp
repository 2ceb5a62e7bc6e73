/*
 * A modal dialog for copying ZoneStore data from one source device to the devices the operator
 * checks. The constructor builds a label, a checkable device list and OK/Cancel buttons, then
 * fills them from ZoneStore. accept gathers the checked ids, asks for confirmation, runs
 * ZoneStore::copyToDevices under a wait cursor and sets m_copied before closing.
 */
#include "configuration/ui/frmcopy4device.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ui/dialogbuttons.h"
#include "app/ui/slotguard.h"
#include "common/messageservice.h"
#include "configuration/zonestore.h"

TfrmCopy4Device::TfrmCopy4Device(const QSqlDatabase& db, int sourceDeviceId, QWidget* parent)
    : QDialog(parent), m_db(db), m_source(sourceDeviceId)
{
    setObjectName(QStringLiteral("frmCopy4Device"));
    setWindowTitle(QStringLiteral("Копирование графиков"));
    setModal(true);
    m_lbSource = new QLabel(this);
    m_lbSource->setObjectName(QStringLiteral("lbSource"));
    auto* hint =
        new QLabel(QStringLiteral("Отметьте устройства, в которые копируются графики:"), this);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("clbDevices"));
    hint->setBuddy(m_list);
    // The dialog connects its buttons itself.
    const DialogButtons buttons =
        DialogButtons::make(this, QStringLiteral("ОК"), QStringLiteral("Отмена"), false);
    m_btOK = buttons.ok;
    m_btCancel = buttons.cancel;
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_lbSource);
    layout->addWidget(hint);
    layout->addWidget(m_list, 1);
    layout->addWidget(buttons.box);
    resize(420, 360);
    connect(m_btOK, &QPushButton::clicked, this, &TfrmCopy4Device::accept);
    connect(m_btCancel, &QPushButton::clicked, this, &QDialog::reject);

    RunGuarded([this] {
        ZoneStore store(m_db);
        m_lbSource->setText(
            QStringLiteral("Источник графиков - \"%1\" ").arg(store.deviceName(m_source)));
        for (const ZoneStore::DeviceRow& d : store.otherDevices(m_source)) {
            auto* item = new QListWidgetItem(d.name, m_list);
            // checkedDevices reads this id back; the shown name is only for the operator.
            item->setData(Qt::UserRole, d.id);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
        if (m_list->count() > 0)
            m_list->setCurrentRow(0);
    });
}

// Returns the checked ids in list order. The list is empty when nothing is checked, and accept
// then stops with a warning.
QList<int> TfrmCopy4Device::checkedDevices() const
{
    QList<int> out;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->checkState() == Qt::Checked)
            out << m_list->item(i)->data(Qt::UserRole).toInt();
    return out;
}

void TfrmCopy4Device::accept()
{
    const QList<int> targets = checkedDevices();
    if (targets.isEmpty()) {
        Msg::warning(QStringLiteral("Отметьте устройства, в которые нужно скопировать графики"));
        return;
    }
    if (!Msg::question(QStringLiteral("Начать копирование для %1 устройств").arg(targets.size())))
        return;
    RunGuarded([&] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The cursor is restored before rethrowing so it does not stay a wait cursor after a
        // failed copy. m_copied stays false and the dialog stays open.
        try {
            ZoneStore(m_db).copyToDevices(m_source, targets);
        } catch (...) {
            QApplication::restoreOverrideCursor();
            throw;
        }
        QApplication::restoreOverrideCursor();
        m_copied = true;
        Msg::information(QStringLiteral("Копирование выполнено"));
        // The base accept is called directly, because calling this class's override would run the
        // checks and the question again.
        QDialog::accept();
    });
}
