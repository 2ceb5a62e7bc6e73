/*
 * Registers the database-work area with the area registry during static initialisation, and builds
 * its frame. The frame has a top row with the database directory and an editable organisation
 * name, the switch and maintenance panels in one group beside the driver panel, and the operators
 * panel below. The frame holds no database logic itself: its public commands forward to the panel
 * that owns the matching buttons, and the panels call back into it for isAdministrator() and
 * host(). FrameActivate refreshes the labels, the button states and the operator list.
 * FrameDeactivate and FrameCanClose empty the operator list again.
 */
#include "admin/ui/fradminmain.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin/ui/databaseswitchpanel.h"
#include "admin/ui/driverportpanel.h"
#include "admin/ui/fmmaintenancedialog.h"
#include "admin/ui/maintenancepanel.h"
#include "admin/ui/operatorlistprint.h"
#include "admin/ui/operatorspanel.h"
#include "app/appcontext.h"
#include "app/appsettings.h"
#include "app/startupstate.h"
#include "app/ui/arearegistry.h"
#include "app/ui/slotguard.h"
#include "common/messageservice.h"
#include "common/ui/framehost.h"

namespace {

// The lambda is called once, right here, so the registration object is built from a fully filled
// descriptor before any area is created.
const AreaRegistration reg{[] {
    AreaDescriptor d;
    d.tag = TagAdmin;
    d.className = QStringLiteral("TfrAdminMain");
    d.frameName = QStringLiteral("frAdminMain");
    d.buttonName = QStringLiteral("sbAdmin");
    d.buttonLabel = QStringLiteral("Работа с БД");
    d.icon = QStyle::SP_DriveHDIcon;
    // Place of the area's button among the side buttons.
    d.sideOrder = 60;
    d.taskText = QStringLiteral("Работа с Базами Данных");
    // Each item stands for the button of the frame it names.
    auto item = [](const char* name, const char* text, MenuItemRule rule, const char* button) {
        // The object name, the text and the rule come from the arguments. `follows` ties the menu
        // item to the frame button it names.
        AreaMenuItem i;
        i.objectName = QString::fromLatin1(name);
        i.text = QString::fromUtf8(text);
        i.rule = rule;
        i.follows = QString::fromLatin1(button);
        return i;
    };
    // Items marked MenuItemRule::Always can be used without a database, because they choose or
    // create one. Items marked MenuItemRule::Database need an open one.
    d.operations = {
        QStringLiteral("mnAdmin"),
        QStringLiteral("&Работа с БД"),
        {item("miNewDB", "Создать новую БД", MenuItemRule::Always, "btNewDB"),
         item("miChangeDB", "Перейти к другой БД", MenuItemRule::Always, "btChangeDB"),
         item("miNewServerDB", "Создать БД на сервере", MenuItemRule::Always, "btNewServerDB"),
         item("miChangeServerDB", "Перейти к БД на сервере", MenuItemRule::Always,
              "btChangeServerDB"),
         item("miReindex", "Обновить индексы", MenuItemRule::Database, "btReindex"),
         item("miCheckStruct", "Проверить структуру БД", MenuItemRule::Database, "btCheckStruct"),
         item("miCheckIntegrity", "Проверить целостность БД", MenuItemRule::Database,
              "btCheckIntegrity"),
         item("miBackup", "Резервное копирование", MenuItemRule::Database, "btBackup"),
         item("miArchive", "Создать архив", MenuItemRule::Database, "btArchive"),
         item("miRestore", "Восстановить из архива", MenuItemRule::Database, "btRestore")}};
    // The area outlives the walk before a change of database: it runs the change.
    d.closesBeforeDatabaseSwitch = false;
    // "Список пользователей..." in the file menu calls OperatorListPrint::run with the context,
    // the host and the main window.
    d.fileEntries = {{QStringLiteral("miPrintOperators"), QStringLiteral("Список пользователей..."),
                      0, -1, &OperatorListPrint::run}};
    // Runs when the area is attached to the main window. It only installs the help handler that
    // the maintenance dialogs share.
    d.attach = [](AppContext&, IFrameHost& host, QWidget* window) {
        // "Помощь" of the maintenance dialogs opens the main window's help.
        TfmMaintenanceDialog::setHelpHandler([&host, w = QPointer<QWidget>(window)](int context) {
            // The QPointer becomes null once the main window is destroyed. A help request that
            // arrives after that is ignored and does not reach the host.
            if (w)
                host.ShowHelpContext(context);
        });
    };
    // Factory the registry uses to build the frame for this area.
    d.create = [](QWidget* parent, AppContext& context) -> Tframe0* {
        return new TfrAdminMain(context, parent);
    };
    return d;
}()};

// Shown in the directory label when StartupState has no database directory.
const char* const kNoDatabase = "НЕТ АКТИВНОЙ БД системы Arvena-S-77";

} // namespace

TfrAdminMain::TfrAdminMain(AppContext& context, QWidget* parent) : Tframe0(parent), m_ctx(context)
{
    setObjectName(QStringLiteral("frAdminMain"));
    setTag(TagAdmin);

    // All controls live in the frame's body widget, not directly in the frame.
    QWidget* b = body();
    auto* layout = new QVBoxLayout(b);

    // Database directory and organisation.
    auto* top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("Директория БД :"), b), 0, 0);
    m_lbDatabaseDir = new QLabel(b);
    m_lbDatabaseDir->setObjectName(QStringLiteral("lbDatabaseDir"));
    m_lbDatabaseDir->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = m_lbDatabaseDir->font();
    bold.setBold(true);
    m_lbDatabaseDir->setFont(bold);
    // The directory spans columns 1 and 2, so it lines up with both the name field and the save
    // button below it.
    top->addWidget(m_lbDatabaseDir, 0, 1, 1, 2);
    top->addWidget(new QLabel(QStringLiteral("Название организации :"), b), 1, 0);
    m_edOrgName = new QLineEdit(b);
    m_edOrgName->setObjectName(QStringLiteral("edOrgName"));
    // The organisation name is limited to 100 characters when it is typed.
    m_edOrgName->setMaxLength(100);
    top->addWidget(m_edOrgName, 1, 1);
    m_btSaveOrg = new QPushButton(QStringLiteral("Запомнить"), b);
    m_btSaveOrg->setObjectName(QStringLiteral("btSaveOrg"));
    top->addWidget(m_btSaveOrg, 1, 2);
    // Only the name column grows when the frame widens.
    top->setColumnStretch(1, 1);
    layout->addLayout(top);

    auto* middle = new QHBoxLayout;
    // Database commands: the switch over the maintenance.
    auto* gbDatabase = new QGroupBox(QStringLiteral(" База данных "), b);
    gbDatabase->setObjectName(QStringLiteral("gbDatabase"));
    auto* dbLayout = new QVBoxLayout(gbDatabase);
    // Each panel gets the frame itself, so it can ask isAdministrator() and host() when it enables
    // or runs its commands.
    m_switch = new DatabaseSwitchPanel(*this, context, gbDatabase);
    m_maintenance = new MaintenancePanel(*this, context, gbDatabase);
    dbLayout->addWidget(m_switch);
    dbLayout->addWidget(m_maintenance);
    dbLayout->addStretch(1);
    middle->addWidget(gbDatabase);
    // Driver and desk reader.
    m_driver = new DriverPortPanel(*this, context, b);
    // The driver panel takes the spare width next to the database group.
    middle->addWidget(m_driver, 1);
    layout->addLayout(middle);

    // Operators and their rights.
    m_operators = new OperatorsPanel(*this, context, b);
    // The operators panel takes the spare height of the frame.
    layout->addWidget(m_operators, 1);

    // The keyboard walks the frame top to bottom, left to right.
    QList<QWidget*> order{m_edOrgName, m_btSaveOrg};
    for (QPushButton* bt : m_switch->buttons())
        order << bt;
    for (QPushButton* bt : m_maintenance->buttons())
        order << bt;
    order << m_driver->tabOrder() << m_operators->tabOrder();
    // Chains each pair: order[0]→order[1], order[1]→order[2], and so on. A panel's own controls
    // therefore keep their order, and the panels follow one another.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);

    connect(m_btSaveOrg, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { SaveOrganisation(); }); });
    // A restore that asks to use the restored database takes the same path as "Перейти к другой
    // БД" with that directory.
    connect(m_maintenance, &MaintenancePanel::switchRequested, this,
            [this](const QString& dir) { ChangeDatabase(dir); });
}

bool TfrAdminMain::isAdministrator() const
{
    // False whenever the frame is not hosted. Otherwise the operator's name is compared after
    // trimming and upper-casing, so " admin " counts as ADMIN.
    return host() && m_ctx.state().OperatorName.trimmed().toUpper() == QLatin1String("ADMIN");
}

// ---- life cycle ----------------------------------------------------------------------------

void TfrAdminMain::FrameInit()
{
    // The title is set even without a host. The driver panel is only initialised when the frame is
    // hosted.
    setTitle(QStringLiteral("Работа с базами данных"));
    if (!host())
        return;
    m_driver->init();
}

void TfrAdminMain::FrameActivate()
{
    // The base class runs first. Then the labels, the button states and the operator list are
    // rebuilt from the current state, which may have changed while the frame was hidden.
    Tframe0::FrameActivate();
    if (!host())
        return;
    refreshLabels();
    enableDatabaseButtons();
    m_operators->activate();
}

void TfrAdminMain::FrameDeactivate()
{
    Tframe0::FrameDeactivate();
    // Empties the operator list, so no operator data stays in the model while the frame is not
    // shown.
    m_operators->deactivate();
}

bool TfrAdminMain::FrameCanClose()
{
    // Closing is never refused. It only releases the operator list, the same as a deactivation.
    FrameDeactivate();
    return true;
}

void TfrAdminMain::refreshLabels()
{
    const StartupState& s = m_ctx.state();
    // An empty directory shows the no-database text in place of a path.
    m_lbDatabaseDir->setText(s.DatabaseDir.isEmpty() ? QString::fromUtf8(kNoDatabase)
                                                     : s.DatabaseDir);
    // Reloaded from the settings on each activation, so an edit that was not saved with
    // "Запомнить" is discarded.
    m_edOrgName->setText(m_ctx.settings().ownerName());
    m_driver->refresh();
}

void TfrAdminMain::enableDatabaseButtons()
{
    // The switch buttons go first, then the maintenance buttons. Both read the same StartupState.
    m_switch->enableButtons();
    m_maintenance->enableButtons();
}

void TfrAdminMain::SaveOrganisation()
{
    if (!host())
        return;
    // setOwnerName reports failure by returning false. The name is only kept when it succeeds.
    if (!m_ctx.settings().setOwnerName(m_edOrgName->text()))
        Msg::error(QStringLiteral("Ошибка при сохранении имени организации"));
}

// ---- the panels' commands ------------------------------------------------------------------

bool TfrAdminMain::ChangeDatabase(const QString& dir)
{
    // Each command below forwards to the panel that owns its button, so the menu and the buttons
    // run the same code.
    return m_switch->ChangeDatabase(dir);
}

bool TfrAdminMain::CreateNewDatabase()
{
    return m_switch->CreateNewDatabase();
}

bool TfrAdminMain::ChangeToServerDatabase(const AliasDef& server)
{
    return m_switch->ChangeToServerDatabase(server);
}

bool TfrAdminMain::CreateNewServerDatabase(const AliasDef& server)
{
    return m_switch->CreateNewServerDatabase(server);
}

void TfrAdminMain::ServConnect()
{
    // The driver panel handles the connection to the driver and the search for the desk reader.
    m_driver->ServConnect();
}

void TfrAdminMain::FindDeskReader()
{
    m_driver->FindDeskReader();
}

void TfrAdminMain::RebuildIndexes()
{
    // The maintenance panel's commands check the database and the rights themselves.
    m_maintenance->RebuildIndexes();
}

void TfrAdminMain::CheckStructure()
{
    m_maintenance->CheckStructure();
}

void TfrAdminMain::CheckReferences()
{
    m_maintenance->CheckReferences();
}

void TfrAdminMain::ClearEvents()
{
    m_maintenance->ClearEvents();
}

void TfrAdminMain::BackupCopy()
{
    m_maintenance->BackupCopy();
}

void TfrAdminMain::CreateArchive()
{
    m_maintenance->CreateArchive();
}

void TfrAdminMain::RestoreArchive()
{
    m_maintenance->RestoreArchive();
}

void TfrAdminMain::AddOperator()
{
    // The operators panel's commands check mayManageOperators() themselves.
    m_operators->AddOperator();
}

void TfrAdminMain::EditOperator()
{
    m_operators->EditOperator();
}

void TfrAdminMain::DeleteOperator()
{
    m_operators->DeleteOperator();
}
