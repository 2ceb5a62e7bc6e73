/*
 * Builds a new access template from one person's rights. The constructor reads the person's full
 * name and rights through AccessTemplates, proposes a name derived from the full name and lists
 * the rights in a read-only grid. accept creates the template under the trimmed name; only a
 * duplicate name keeps the dialog open, otherwise the new template's id is kept for
 * createdTemplate and the dialog closes. CreateAccessTemplate refuses before opening when the
 * person has no rights.
 */
#include "configuration/ui/frmcopyzone4.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/ui/dialogbuttons.h"
#include "app/ui/slotguard.h"
#include "common/messageservice.h"
#include "configuration/accesstemplates.h"

TfrmCopyZone4::TfrmCopyZone4(const QSqlDatabase& db, int staffId, QWidget* parent)
    : QDialog(parent), m_db(db), m_staffId(staffId)
{
    setObjectName(QStringLiteral("frmCopyZone4"));
    setWindowTitle(QStringLiteral("Новый шаблон доступа"));
    setModal(true);

    AccessTemplates templates(m_db);
    const QString fullName = templates.fullName(staffId);
    auto* nameLabel =
        new QLabel(QStringLiteral("Измените или введите название нового шаблона доступа"), this);
    // The proposed name comes from AccessTemplates::defaultName applied to the person's full name;
    // at most 50 characters can be typed.
    m_edName = new QLineEdit(AccessTemplates::defaultName(fullName), this);
    m_edName->setObjectName(QStringLiteral("edName"));
    m_edName->setMaxLength(50);
    nameLabel->setBuddy(m_edName);
    auto* basis = new QLabel(
        QStringLiteral("На основе прав доступа сотрудника %1 будет создан шаблон доступа")
            .arg(fullName),
        this);
    basis->setObjectName(QStringLiteral("lbBasis"));
    basis->setWordWrap(true);
    auto* includes = new QLabel(QStringLiteral("Новый шаблон будет включать в себя следующие\n"
                                               "устройства и права доступа к ним"),
                                this);
    m_grid = new QTableWidget(0, 3, this);
    m_grid->setObjectName(QStringLiteral("dgRights"));
    m_grid->setHorizontalHeaderLabels(
        {QStringLiteral("Устройство"), QStringLiteral("Права"), QStringLiteral("График доступа")});
    // Rights and schedule columns fit their contents; the device column takes the remaining width.
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_grid->verticalHeader()->hide();
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setFocusPolicy(Qt::NoFocus);
    const QList<AccessTemplates::Right> rights = templates.rightsOf(staffId);
    m_grid->setRowCount(int(rights.size()));
    for (int row = 0; row < rights.size(); ++row) {
        m_grid->setItem(row, 0, new QTableWidgetItem(rights[row].deviceName));
        m_grid->setItem(row, 1, new QTableWidgetItem(rights[row].accsName));
        // The schedule column shows the zone number as it is stored.
        m_grid->setItem(row, 2, new QTableWidgetItem(QString::number(rights[row].zone)));
    }

    // The dialog connects its buttons itself.
    const DialogButtons buttons =
        DialogButtons::make(this, QStringLiteral("ОК"), QStringLiteral("Отмена"), false);
    m_btOK = buttons.ok;
    m_btCancel = buttons.cancel;
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(nameLabel);
    layout->addWidget(m_edName);
    layout->addWidget(basis);
    layout->addWidget(includes);
    layout->addWidget(m_grid, 1);
    layout->addWidget(buttons.box);
    resize(480, 380);
    connect(m_btOK, &QPushButton::clicked, this, &TfrmCopyZone4::accept);
    connect(m_btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmCopyZone4::accept()
{
    RunGuarded([this] {
        int global = 0;
        // Surrounding spaces are dropped, so a name differing only by them counts as the same
        // name.
        const QString name = m_edName->text().trimmed();
        // create writes the new template's id through the pointer; any result other than Duplicate
        // closes the dialog.
        if (AccessTemplates(m_db).create(name, m_staffId, &global) ==
            AccessTemplates::CreateResult::Duplicate) {
            Msg::error(QStringLiteral("Шаблон с именем \"%1\" уже есть").arg(name));
            // Focus and a full selection of the name let the operator type a new one at once.
            m_edName->setFocus();
            m_edName->selectAll();
            return;
        }
        m_created = global;
        QDialog::accept();
    });
}

bool CreateAccessTemplate(const QSqlDatabase& db, int staffId, QWidget* parent)
{
    RunGuarded([&] {
        // Checked before opening so the dialog never lists an empty set of rights.
        if (AccessTemplates(db).rightsOf(staffId).isEmpty()) {
            Msg::error(QStringLiteral("Сотрудник не имеет прав доступа ни к одному устройству"));
            return;
        }
        TfrmCopyZone4 dialog(db, staffId, parent);
        dialog.exec();
    });
    return false;
}
