#include "admin/ui/fradminmain.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/appcontext.h"
#include "app/appsettings.h"
#include "app/databaseswitch.h"
#include "app/dmscd77.h"
#include "app/operators.h"
#include "app/startupstate.h"
#include "app/ui/arearegistry.h"
#include "app/ui/fmlogin.h"
#include "app/ui/slotguard.h"
#include "common/messageservice.h"
#include "common/ui/busyscope.h"
#include "common/ui/framehost.h"
#include "controllers/cardreader.h"
#include "controllers/drivergateway.h"
#include "controllers/engine.h"
#include "controllers/ui/fmprotocol.h"
#include "controllers/ui/frmlog.h"
#include "database/dbarchive.h"
#include "database/dbcreator.h"
#include "database/dbengine.h"
#include "database/dberror.h"
#include "database/tablecheck.h"
#include "admin/ui/fmarchive.h"
#include "admin/ui/fmclearjournal.h"
#include "admin/ui/fmrestore.h"
#include "admin/ui/fmselectdr.h"
#include "admin/ui/fmserverdb.h"

namespace {

const AreaRegistration reg{[] {
    AreaDescriptor d;
    d.tag = TagAdmin;
    d.className = QStringLiteral("TfrAdminMain");
    d.frameName = QStringLiteral("frAdminMain");
    d.buttonName = QStringLiteral("sbAdmin");
    d.buttonLabel = QStringLiteral("Работа с БД");
    d.icon = QStyle::SP_DriveHDIcon;
    d.sideOrder = 60;
    d.taskText = QStringLiteral("Работа с Базами Данных");
    // The area binds the items to its buttons while it is in front.
    auto item = [](const char* name, const char* text, MenuItemRule rule) {
        return AreaMenuItem{QString::fromLatin1(name), QString::fromUtf8(text), rule, false};
    };
    d.operations = {QStringLiteral("mnAdmin"),
                    QStringLiteral("&Работа с БД"),
                    {item("miNewDB", "Создать новую БД", MenuItemRule::Always),
                     item("miChangeDB", "Перейти к другой БД", MenuItemRule::Always),
                     item("miNewServerDB", "Создать БД на сервере", MenuItemRule::Always),
                     item("miChangeServerDB", "Перейти к БД на сервере", MenuItemRule::Always),
                     item("miReindex", "Обновить индексы", MenuItemRule::Database),
                     item("miCheckStruct", "Проверить структуру БД", MenuItemRule::Database),
                     item("miCheckIntegrity", "Проверить целостность БД", MenuItemRule::Database),
                     item("miBackup", "Резервное копирование", MenuItemRule::Database),
                     item("miArchive", "Создать архив", MenuItemRule::Database),
                     item("miRestore", "Восстановить из архива", MenuItemRule::Database)}};
    d.create = [](QWidget* parent, AppContext& context) -> Tframe0* {
        return new TfrAdminMain(context, parent);
    };
    return d;
}()};

const char* const kNoDatabase = "НЕТ АКТИВНОЙ БД системы Arvena-S-77";
const char* const kNotClosed = "Не удалось корректно закрыть активную БД";
const char* const kNoAccess = "Доступ закрыт";
// The password column shows that a password exists, never anything of it.
const char* const kMasked = "********";
constexpr int kGlobalRole = Qt::UserRole + 1;
constexpr int kAboutRole = Qt::UserRole + 2;
constexpr int kMaxRecentComputers = 8;

QPushButton* button(const char* name, const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QComboBox* portBox(const char* name, QWidget* parent)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    for (int i = 1; i <= 4; ++i)
        c->addItem(QStringLiteral("COM%1").arg(i), i);
    c->setCurrentIndex(-1);
    return c;
}

int portIndex(int port)
{
    return port >= 1 && port <= 4 ? port - 1 : -1;
}

// The stored port is shown whatever its number: a port beyond COM4 gets its own item.
void selectPort(QComboBox* box, int port)
{
    if (port < 1) {
        box->setCurrentIndex(-1);
        return;
    }
    int index = box->findData(port);
    if (index < 0) {
        box->addItem(QStringLiteral("COM%1").arg(port), port);
        index = box->count() - 1;
    }
    box->setCurrentIndex(index);
}

QString statusUser(const QString& name)
{
    return QStringLiteral("ПОЛЬЗОВАТЕЛЬ: ") + name;
}

} // namespace

TfrAdminMain::TfrAdminMain(AppContext& context, QWidget* parent) : Tframe0(parent), m_ctx(context)
{
    setObjectName(QStringLiteral("frAdminMain"));
    setTag(1);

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
    top->addWidget(m_lbDatabaseDir, 0, 1, 1, 2);
    top->addWidget(new QLabel(QStringLiteral("Название организации :"), b), 1, 0);
    m_edOrgName = new QLineEdit(b);
    m_edOrgName->setObjectName(QStringLiteral("edOrgName"));
    m_edOrgName->setMaxLength(100);
    top->addWidget(m_edOrgName, 1, 1);
    m_btSaveOrg = button("btSaveOrg", QStringLiteral("Запомнить"), b);
    top->addWidget(m_btSaveOrg, 1, 2);
    top->setColumnStretch(1, 1);
    layout->addLayout(top);

    auto* middle = new QHBoxLayout;
    // Database commands.
    auto* gbDatabase = new QGroupBox(QStringLiteral(" База данных "), b);
    gbDatabase->setObjectName(QStringLiteral("gbDatabase"));
    auto* dbGrid = new QGridLayout(gbDatabase);
    m_btNewDB = button("btNewDB", QStringLiteral("Создать новую БД"), gbDatabase);
    m_btChangeDB = button("btChangeDB", QStringLiteral("Перейти к другой БД"), gbDatabase);
    m_btNewServerDB = button("btNewServerDB", QStringLiteral("Создать БД на сервере"), gbDatabase);
    m_btChangeServerDB =
        button("btChangeServerDB", QStringLiteral("Перейти к БД на сервере"), gbDatabase);
    m_btReindex = button("btReindex", QStringLiteral("Обновить индексы"), gbDatabase);
    m_btCheckStruct = button("btCheckStruct", QStringLiteral("Проверить структуру БД"), gbDatabase);
    m_btCheckIntegrity =
        button("btCheckIntegrity", QStringLiteral("Проверить целостность БД"), gbDatabase);
    m_btBackup = button("btBackup", QStringLiteral("Резервное копирование"), gbDatabase);
    m_btArchive = button("btArchive", QStringLiteral("Создать архив"), gbDatabase);
    m_btRestore = button("btRestore", QStringLiteral("Воcстановить из архива"), gbDatabase);
    m_btClearJournal = button("btClearJournal", QStringLiteral("Очистить журнал"), gbDatabase);
    const QList<QPushButton*> dbButtons{m_btNewDB,          m_btChangeDB,    m_btNewServerDB,
                                        m_btChangeServerDB, m_btReindex,     m_btCheckStruct,
                                        m_btCheckIntegrity, m_btBackup,      m_btArchive,
                                        m_btRestore,        m_btClearJournal};
    // Two columns, so that the frame with its operators fits a 768-pixel-high screen.
    const int rows = int((dbButtons.size() + 1) / 2);
    for (int i = 0; i < dbButtons.size(); ++i)
        dbGrid->addWidget(dbButtons[i], i % rows, i / rows);
    dbGrid->setRowStretch(rows, 1);
    middle->addWidget(gbDatabase);

    // Driver and desk reader.
    auto* gbSettings = new QGroupBox(QStringLiteral(" Установки "), b);
    gbSettings->setObjectName(QStringLiteral("gbSettings"));
    auto* sGrid = new QGridLayout(gbSettings);
    sGrid->addWidget(new QLabel(QStringLiteral("Имя компьютера c аппаратурой :"), gbSettings), 0,
                     0);
    // The computers used before stand in for a browser of the network.
    m_edNetComp = new QLineEdit(gbSettings);
    m_edNetComp->setObjectName(QStringLiteral("edNetComp"));
    m_edNetComp->setMaxLength(255);
    m_edNetComp->setToolTip(QStringLiteral("Имя или адрес компьютера (host или host:port); "
                                           "пусто - этот компьютер"));
    m_btNetComp = new QToolButton(gbSettings);
    m_btNetComp->setObjectName(QStringLiteral("btNetComp"));
    m_btNetComp->setText(QStringLiteral("..."));
    m_btNetComp->setToolTip(QStringLiteral("Компьютеры, с которыми уже было соединение"));
    m_btNetComp->setPopupMode(QToolButton::InstantPopup);
    m_mnNetComp = new QMenu(m_btNetComp);
    m_mnNetComp->setObjectName(QStringLiteral("mnNetComp"));
    m_btNetComp->setMenu(m_mnNetComp);
    auto* computerRow = new QHBoxLayout;
    computerRow->addWidget(m_edNetComp, 1);
    computerRow->addWidget(m_btNetComp);
    sGrid->addLayout(computerRow, 0, 1);
    sGrid->addWidget(new QLabel(QStringLiteral("COM-порт компьютера с аппаратурой:"), gbSettings),
                     1, 0);
    m_cbComPort = portBox("cbComPort", gbSettings);
    sGrid->addWidget(m_cbComPort, 1, 1);
    m_btConnect =
        button("btConnect", QStringLiteral("Подключиться к драйверу системы"), gbSettings);
    m_btConnect->setToolTip(QStringLiteral("Попытка соединиться с драйвером системы, запускаемом "
                                           "на компьютере с аппаратурой"));
    sGrid->addWidget(m_btConnect, 2, 0, 1, 2);
    sGrid->addWidget(new QLabel(QStringLiteral("COM-порт с контрольным считывателем"), gbSettings),
                     3, 0);
    m_cbReaderPort = portBox("cbReaderPort", gbSettings);
    sGrid->addWidget(m_cbReaderPort, 3, 1);
    m_btFindReader =
        button("btFindReader", QStringLiteral("Опросить контрольный считыватель"), gbSettings);
    sGrid->addWidget(m_btFindReader, 4, 0, 1, 2);
    sGrid->setRowStretch(5, 1);
    middle->addWidget(gbSettings, 1);
    layout->addLayout(middle);

    // Operators and their rights.
    m_paOperators = new QGroupBox(QStringLiteral(" Пользователи "), b);
    m_paOperators->setObjectName(QStringLiteral("paOperators"));
    auto* opLayout = new QHBoxLayout(m_paOperators);
    m_operators = new QStandardItemModel(0, 2, this);
    m_operators->setHorizontalHeaderLabels(
        {QStringLiteral("Пользователь"), QStringLiteral("Пароль")});
    m_dgPassword = new QTableView(m_paOperators);
    m_dgPassword->setObjectName(QStringLiteral("dgPassword"));
    m_dgPassword->setModel(m_operators);
    m_dgPassword->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_dgPassword->setSelectionMode(QAbstractItemView::SingleSelection);
    m_dgPassword->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_dgPassword->verticalHeader()->hide();
    m_dgPassword->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // Tab leaves the grid for the next control; the arrows move between rows.
    m_dgPassword->setTabKeyNavigation(false);
    opLayout->addWidget(m_dgPassword, 1);

    m_gbRights = new QGroupBox(QStringLiteral(" Доступ к подсистемам "), m_paOperators);
    m_gbRights->setObjectName(QStringLiteral("gbRights"));
    auto* rLayout = new QVBoxLayout(m_gbRights);
    const std::pair<const char*, const char*> rights[] = {{"cbAdmin", "Работа с базами данных"},
                                                          {"cbConfig", "Конфигуратор"},
                                                          {"cbMonitor", "Управление"},
                                                          {"cbStaff", "Персонал"},
                                                          {"cbReport", "Отчеты"},
                                                          {"CbAccessFlat", "Доступ в помещения"},
                                                          {"CbTimesheet", "Табельный учет"}};
    for (int i = 0; i < 7; ++i) {
        auto* cb = new QCheckBox(QString::fromUtf8(rights[i].second), m_gbRights);
        cb->setObjectName(QString::fromLatin1(rights[i].first));
        cb->setProperty("tag", i + 1);
        rLayout->addWidget(cb);
        m_rights << cb;
        connect(cb, &QCheckBox::clicked, this, [this, i] { rightClicked(i); });
    }
    rLayout->addSpacing(8);
    m_btAddUser = button("btAddUser", QStringLiteral("Добавить пользователя"), m_gbRights);
    m_btEditUser = button("btEditUser", QStringLiteral("Изменить имя/пароль"), m_gbRights);
    m_btDelUser = button("btDelUser", QStringLiteral("Удалить пользователя"), m_gbRights);
    rLayout->addWidget(m_btAddUser);
    rLayout->addWidget(m_btEditUser);
    rLayout->addWidget(m_btDelUser);
    rLayout->addStretch();
    opLayout->addWidget(m_gbRights);
    layout->addWidget(m_paOperators, 1);

    // The keyboard walks the frame top to bottom, left to right.
    QList<QWidget*> order{m_edOrgName, m_btSaveOrg};
    for (QPushButton* bt : dbButtons)
        order << bt;
    order << m_edNetComp << m_btNetComp << m_cbComPort << m_btConnect << m_cbReaderPort
          << m_btFindReader << m_dgPassword;
    for (QCheckBox* cb : std::as_const(m_rights))
        order << cb;
    order << m_btAddUser << m_btEditUser << m_btDelUser;
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);

    // Every command ends its errors here, as the message for them.
    auto guarded = [this](void (TfrAdminMain::*command)()) {
        return [this, command] { RunGuarded([this, command] { (this->*command)(); }); };
    };
    connect(m_btSaveOrg, &QPushButton::clicked, this, guarded(&TfrAdminMain::SaveOrganisation));
    connect(m_btNewDB, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { CreateNewDatabase(); }); });
    connect(m_btChangeDB, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { ChangeDatabase(); }); });
    connect(m_btNewServerDB, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { CreateNewServerDatabase(); }); });
    connect(m_btChangeServerDB, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { ChangeToServerDatabase(); }); });
    connect(m_btReindex, &QPushButton::clicked, this, guarded(&TfrAdminMain::RebuildIndexes));
    connect(m_btCheckStruct, &QPushButton::clicked, this, guarded(&TfrAdminMain::CheckStructure));
    connect(m_btCheckIntegrity, &QPushButton::clicked, this,
            guarded(&TfrAdminMain::CheckReferences));
    connect(m_btClearJournal, &QPushButton::clicked, this, guarded(&TfrAdminMain::ClearEvents));
    connect(m_btBackup, &QPushButton::clicked, this, guarded(&TfrAdminMain::BackupCopy));
    connect(m_btArchive, &QPushButton::clicked, this, guarded(&TfrAdminMain::CreateArchive));
    connect(m_btRestore, &QPushButton::clicked, this, guarded(&TfrAdminMain::RestoreArchive));
    connect(m_btConnect, &QPushButton::clicked, this, guarded(&TfrAdminMain::ServConnect));
    connect(m_btFindReader, &QPushButton::clicked, this, guarded(&TfrAdminMain::FindDeskReader));
    connect(m_cbComPort, &QComboBox::activated, this, &TfrAdminMain::comPortChosen);
    connect(m_cbReaderPort, &QComboBox::activated, this, &TfrAdminMain::readerPortChosen);
    connect(m_edNetComp, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (host())
            state().NameNetComp = text.trimmed();
    });
    // Enter in the field, or a computer picked from those used before, connects at once.
    connect(m_edNetComp, &QLineEdit::returnPressed, this, guarded(&TfrAdminMain::computerEntered));
    connect(m_mnNetComp, &QMenu::triggered, this, [this](QAction* a) {
        m_edNetComp->setText(a->text());
        state().NameNetComp = a->text();
        RunGuarded([this] { computerEntered(); });
    });
    connect(m_btAddUser, &QPushButton::clicked, this, guarded(&TfrAdminMain::AddOperator));
    connect(m_btEditUser, &QPushButton::clicked, this, guarded(&TfrAdminMain::EditOperator));
    connect(m_btDelUser, &QPushButton::clicked, this, guarded(&TfrAdminMain::DeleteOperator));
    connect(m_dgPassword->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { operatorSelected(); });
}

AppSettings& TfrAdminMain::settings() const
{
    return m_ctx.settings();
}

StartupState& TfrAdminMain::state() const
{
    return m_ctx.state();
}

TdmSCD77& TfrAdminMain::dm() const
{
    return m_ctx.dm();
}

bool TfrAdminMain::isAdministrator() const
{
    return host() && state().OperatorName.trimmed().toUpper() == QLatin1String("ADMIN");
}

bool TfrAdminMain::mayManageOperators() const
{
    return isAdministrator() && state().DbAvailable && dm().mainDb().isOpen();
}

// ---- life cycle ----------------------------------------------------------------------------

void TfrAdminMain::FrameInit()
{
    setTitle(QStringLiteral("Работа с базами данных"));
    if (!host())
        return;
    const StartupState& s = state();
    const QStringList recent = settings().recentComputers();
    setRecentComputers(recent);
    m_edNetComp->setText(s.NameNetComp);
    selectPort(m_cbComPort, s.ComPortNum);
}

void TfrAdminMain::FrameActivate()
{
    Tframe0::FrameActivate();
    if (!host())
        return;
    refreshLabels();
    enableDatabaseButtons();
    bindMenu();

    const bool admin = isAdministrator();
    const bool manage = mayManageOperators();
    m_paOperators->setEnabled(manage);
    m_dgPassword->setColumnHidden(1, !admin);
    m_btAddUser->setEnabled(manage);
    m_btEditUser->setEnabled(manage);
    m_btDelUser->setEnabled(false);
    loadOperators(state().OperatorGlobal);
    if (admin)
        m_dgPassword->setFocus();
}

void TfrAdminMain::FrameDeactivate()
{
    Tframe0::FrameDeactivate();
    unbindMenu();
    closeOperators();
}

bool TfrAdminMain::FrameCanClose()
{
    FrameDeactivate();
    return true;
}

void TfrAdminMain::refreshLabels()
{
    const StartupState& s = state();
    m_lbDatabaseDir->setText(s.DatabaseDir.isEmpty() ? QString::fromUtf8(kNoDatabase)
                                                     : s.DatabaseDir);
    m_edOrgName->setText(settings().ownerName());
    m_cbReaderPort->setCurrentIndex(portIndex(settings().deskReaderPort()));
    m_btConnect->setEnabled(s.ComPortNum != 0 || m_cbComPort->currentIndex() >= 0);
}

void TfrAdminMain::enableDatabaseButtons()
{
    const StartupState& s = state();
    const bool admin = isAdministrator();
    m_btChangeDB->setEnabled(true);
    m_btChangeServerDB->setEnabled(true);
    // The maintenance commands work on the open database: without one there is nothing to do.
    for (QPushButton* b :
         {m_btReindex, m_btCheckStruct, m_btCheckIntegrity, m_btBackup, m_btArchive})
        b->setEnabled(s.DbAvailable);
    m_btNewDB->setEnabled(admin || !s.DbAvailable);
    m_btNewServerDB->setEnabled(admin || !s.DbAvailable);
    m_btRestore->setEnabled(admin && s.DbAvailable && !s.DbDamaged);
    m_btClearJournal->setEnabled(admin && s.DbAvailable);
    // While the menu is bound its items follow the buttons (a repair enables the restore).
    if (!m_menuBindings.isEmpty() && host())
        for (const auto& [name, bt] : menuButtons())
            if (QAction* a = host()->menuAction(QString::fromLatin1(name)))
                a->setEnabled(bt->isEnabled());
}

QList<std::pair<const char*, QPushButton*>> TfrAdminMain::menuButtons() const
{
    return {{"miNewDB", m_btNewDB},
            {"miChangeDB", m_btChangeDB},
            {"miNewServerDB", m_btNewServerDB},
            {"miChangeServerDB", m_btChangeServerDB},
            {"miReindex", m_btReindex},
            {"miCheckStruct", m_btCheckStruct},
            {"miCheckIntegrity", m_btCheckIntegrity},
            {"miBackup", m_btBackup},
            {"miArchive", m_btArchive},
            {"miRestore", m_btRestore}};
}

void TfrAdminMain::bindMenu()
{
    unbindMenu();
    for (const auto& [name, bt] : menuButtons()) {
        QAction* a = host()->menuAction(QString::fromLatin1(name));
        if (!a)
            continue;
        QPushButton* btn = bt;
        a->setEnabled(btn->isEnabled());
        // The menu item runs what the button runs, under the same conditions.
        m_menuBindings << connect(a, &QAction::triggered, btn, [btn] { btn->click(); });
    }
}

void TfrAdminMain::unbindMenu()
{
    for (const QMetaObject::Connection& c : std::as_const(m_menuBindings))
        disconnect(c);
    m_menuBindings.clear();
    if (!host())
        return;
    for (const auto& [name, bt] : menuButtons())
        if (QAction* a = host()->menuAction(QString::fromLatin1(name)))
            a->setEnabled(false);
}

// ---- maintenance ---------------------------------------------------------------------------

bool TfrAdminMain::runMaintenance(MaintenanceMode mode, const TableAction& action)
{
    // The work runs on the open connection, so nothing is disconnected under the areas whose
    // timers still use it.
    BusyScope busy(host(), true);
    const MaintenanceReport report =
        RunTableMaintenance(mode, action, [](const QString& text) { return Msg::question(text); });
    TfmProtocol list(this);
    list.ShowResultList(report.title, report.verdict, true, report.lines);
    if (!report.errors) {
        state().DbDamaged = false;
        enableDatabaseButtons();
    }
    return !report.errors;
}

void TfrAdminMain::RebuildIndexes()
{
    if (!state().DbAvailable)
        return;
    const QSqlDatabase db = dm().mainDb();
    runMaintenance(MaintenanceMode::Indexes,
                   [db](const QString& table) { return RebuildTableIndexes(db, table); });
}

void TfrAdminMain::CheckStructure()
{
    if (!state().DbAvailable)
        return;
    RebuildIndexes();
    const QSqlDatabase db = dm().mainDb();
    const QStringList pages = EnginePageFindings(db);
    runMaintenance(MaintenanceMode::Structure, [db, pages](const QString& table) {
        return VerifyTable(
            db, table, [](const QString& text) { return Msg::question(text); }, pages);
    });
}

void TfrAdminMain::CheckReferences()
{
    if (!state().DbAvailable)
        return;
    // The log window as a report: no start button, "Закрыть", no explanation.
    TfrmLog window(this);
    window.Prepare();
    window.setWindowTitle(QStringLiteral("Проверка целостности БД"));
    if (auto* start = window.findChild<QPushButton*>(QStringLiteral("btnStart")))
        start->hide();
    window.Memo2()->hide();
    window.runWork([&] {
        BusyScope busy(host(), true);
        for (const QString& line : CheckIntegrity(dm().mainDb()))
            window.addLine(line);
    });
    window.exec();
}

void TfrAdminMain::ClearEvents()
{
    // The right is checked again inside the operation itself.
    if (!isAdministrator()) {
        Msg::error(QString::fromUtf8(kNoAccess));
        return;
    }
    TfmClearJournal dialog(DefaultJournalClearDate(QDate::currentDate()), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (!Msg::questionDefaultNo(QStringLiteral("Вы действительно хотите очистить журнал ?")))
        return;
    try {
        ClearJournal(dm().mainDb(), dialog.date(), isAdministrator());
    } catch (const DbError&) {
        Msg::error(QStringLiteral("Ошибка при удалении журнала"));
        return;
    }
    Msg::information(QStringLiteral("Записи журнала успешно удалены"));
}

bool TfrAdminMain::copiesAvailable() const
{
    return state().DbAvailable;
}

void TfrAdminMain::BackupCopy()
{
    if (!copiesAvailable())
        return;
    const QString target = Msg::service().chooseDirectory(
        QStringLiteral("Выбор директории для резервной копии БД"), QString());
    if (target.isEmpty())
        return;
    try {
        BusyScope busy(host(), true);
        DbArchive::backup(dm().mainDb(), state().DatabaseDir, target);
    } catch (const DbError& e) {
        Msg::error(e.message());
        return;
    }
    Msg::information(QStringLiteral("Резервная копия БД создана") + QStringLiteral("\r\n") +
                     QStringLiteral("Директория") + QStringLiteral(": ") + target);
}

void TfrAdminMain::CreateArchive()
{
    if (!copiesAvailable())
        return;
    // A server database has no directory of its own: its archives start in the home folder.
    const bool server = DbEngine::isServer(dm().mainDb());
    TfmArchive dialog(server ? QDir::homePath() : state().DatabaseDir,
                      DbArchive::defaultName(QDate::currentDate()), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString path = dialog.path();
    try {
        BusyScope busy(host(), true);
        DbArchive::createArchive(dm().mainDb(), path, QDateTime::currentDateTime());
    } catch (const DbError& e) {
        Msg::error(e.message());
        return;
    }
    Msg::information(QStringLiteral("Архив БД успешно создан :") + QStringLiteral("\r\n") + path);
}

void TfrAdminMain::RestoreArchive()
{
    if (!isAdministrator()) {
        Msg::error(QString::fromUtf8(kNoAccess));
        return;
    }
    const bool server = state().DbAvailable && DbEngine::isServer(dm().mainDb());
    TfmRestore dialog(server ? QDir::homePath() : state().DatabaseDir, this, server);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString target = dialog.targetDir();
    QString where = QStringLiteral("Директория") + QStringLiteral(": ") + target;
    try {
        BusyScope busy(host(), true);
        if (server)
            where =
                QStringLiteral("БД") + QStringLiteral(": ") +
                DbArchive::restoreToServer(dialog.archivePath(), dm().mainDb(), target).location();
        else
            DbArchive::restore(dialog.archivePath(), target);
    } catch (const DbError& e) {
        Msg::error(e.message());
        return;
    }
    Msg::information(QStringLiteral("Воcстановление БД из архива прошло успешно") +
                     QStringLiteral("\r\n") + where);
    if (dialog.switchAfter())
        ChangeDatabase(target);
}

// ---- operators -----------------------------------------------------------------------------

void TfrAdminMain::loadOperators(int selectGlobal)
{
    m_loading = true;
    m_operators->removeRows(0, m_operators->rowCount());
    QList<OperatorRecord> list;
    if (host() && state().DbAvailable && dm().mainDb().isOpen()) {
        try {
            Operators ops(dm().mainDb());
            list = ops.list();
        } catch (const DbError&) {
            list.clear();
        }
    }
    int selectRow = list.isEmpty() ? -1 : 0;
    for (const OperatorRecord& op : list) {
        auto* name = new QStandardItem(op.name);
        name->setData(op.global, kGlobalRole);
        name->setData(op.about, kAboutRole);
        auto* password = new QStandardItem(QString::fromLatin1(kMasked));
        m_operators->appendRow({name, password});
        if (op.global == selectGlobal)
            selectRow = m_operators->rowCount() - 1;
    }
    m_loading = false;
    if (selectRow >= 0)
        m_dgPassword->setCurrentIndex(m_operators->index(selectRow, 0));
    operatorSelected();
}

void TfrAdminMain::closeOperators()
{
    m_loading = true;
    m_operators->removeRows(0, m_operators->rowCount());
    m_loading = false;
    operatorSelected();
}

int TfrAdminMain::selectedGlobal() const
{
    const QModelIndex i = m_dgPassword->currentIndex();
    return i.isValid() ? m_operators->index(i.row(), 0).data(kGlobalRole).toInt() : 0;
}

QString TfrAdminMain::selectedName() const
{
    const QModelIndex i = m_dgPassword->currentIndex();
    return i.isValid() ? m_operators->index(i.row(), 0).data().toString() : QString();
}

QString TfrAdminMain::selectedAbout() const
{
    const QModelIndex i = m_dgPassword->currentIndex();
    return i.isValid() ? m_operators->index(i.row(), 0).data(kAboutRole).toString() : QString();
}

bool TfrAdminMain::selectedIsAdministrator() const
{
    return selectedName().trimmed().toUpper() == QLatin1String("ADMIN");
}

void TfrAdminMain::operatorSelected()
{
    if (m_loading)
        return;
    const bool any = selectedGlobal() != 0;
    const bool editable = any && mayManageOperators() && !selectedIsAdministrator();
    m_btDelUser->setEnabled(editable);
    const QString about = selectedAbout().leftJustified(7, QLatin1Char(' '));
    for (int i = 0; i < m_rights.size(); ++i) {
        m_rights[i]->setEnabled(editable);
        m_rights[i]->setChecked(any && Operators::grants(about, i + 1));
    }
}

void TfrAdminMain::rightClicked(int index)
{
    QCheckBox* cb = m_rights.value(index);
    const int global = selectedGlobal();
    if (!cb)
        return;
    if (!mayManageOperators() || global == 0 || selectedIsAdministrator()) {
        // Nobody but the administrator changes rights, and the administrator's never change.
        cb->setChecked(!cb->isChecked());
        return;
    }
    std::array<bool, 7> checks{};
    for (int i = 0; i < 7; ++i)
        checks[i] = m_rights[i]->isChecked();
    try {
        Operators ops(dm().mainDb());
        ops.setRights(global, Operators::rightsString(checks, selectedAbout()));
    } catch (const DbError&) {
        Msg::error(QStringLiteral("Ошибка при изменении прав доступа"));
        cb->setChecked(!cb->isChecked());
        return;
    }
    loadOperators(global);
}

bool TfrAdminMain::askOperator(const QString& caption, QString& name, QString& password,
                               bool nameEditable, int ownGlobal)
{
    TfmLogin dlg(caption, this);
    dlg.setNameEditable(nameEditable);
    if (ownGlobal != 0)
        dlg.setPasswordPlaceholder(QStringLiteral("не изменяется, если пусто"));
    const QString original = name;
    for (;;) {
        if (!dlg.ask(name, password))
            return false;
        name = name.trimmed();
        if (ownGlobal != 0 && name.compare(original.trimmed(), Qt::CaseInsensitive) == 0)
            return true;
        std::optional<OperatorRecord> other;
        try {
            other = Operators(dm().mainDb()).findByName(name);
        } catch (const DbError&) {
            other.reset();
        }
        if (!other || other->global == ownGlobal)
            return true;
        Msg::error(QStringLiteral("Пользователь") + QLatin1Char(' ') + QLatin1Char('"') + name +
                   QLatin1Char('"') + QLatin1Char(' ') + QStringLiteral("уже есть в системе"));
        name.clear();
        password.clear();
        dlg.focusName();
    }
}

void TfrAdminMain::AddOperator()
{
    if (!mayManageOperators()) {
        Msg::error(QString::fromUtf8(kNoAccess));
        return;
    }
    QString name, password;
    if (!askOperator(QStringLiteral("Добавление пользователя"), name, password, true, 0))
        return;
    int global = 0;
    try {
        Operators ops(dm().mainDb());
        ops.GetZNList();
        global = ops.add(password, name, QStringLiteral("      "));
    } catch (const DbError&) {
        global = 0;
    }
    password.fill(QLatin1Char('\0'));
    if (global == 0) {
        Msg::error(QStringLiteral("Ошибка при добавлении пользователя"));
        loadOperators(selectedGlobal());
        return;
    }
    loadOperators(global);
}

void TfrAdminMain::EditOperator()
{
    const int global = selectedGlobal();
    if (!mayManageOperators() || global == 0) {
        Msg::error(QString::fromUtf8(kNoAccess));
        return;
    }
    const bool admin = selectedIsAdministrator();
    QString name = selectedName();
    QString password;
    if (!askOperator(QStringLiteral("Изменение имени/пароля"), name, password, !admin, global))
        return;
    // The administrator keeps its name whatever the dialog returned.
    if (admin)
        name = selectedName();
    try {
        Operators(dm().mainDb()).setNameAndPassword(global, name, password);
    } catch (const DbError&) {
        Msg::error(QStringLiteral("Ошибка при корректировке имени/пароля пользователя"));
    }
    password.fill(QLatin1Char('\0'));
    loadOperators(global);
}

void TfrAdminMain::DeleteOperator()
{
    const int global = selectedGlobal();
    if (!mayManageOperators() || global == 0 || selectedIsAdministrator()) {
        Msg::error(QString::fromUtf8(kNoAccess));
        return;
    }
    if (!Msg::questionDefaultNo(QStringLiteral("Вы действительно хотите удалить пользователя") +
                                QLatin1Char(' ') + QLatin1Char('"') + selectedName() +
                                QLatin1Char('"') + QStringLiteral(" ?")))
        return;
    try {
        Operators ops(dm().mainDb());
        ops.GetZNList();
        ops.remove(global);
    } catch (const DbError&) {
        Msg::error(QStringLiteral("Ошибка при удалении пользователя"));
    }
    loadOperators();
}

// ---- settings panel ------------------------------------------------------------------------

void TfrAdminMain::SaveOrganisation()
{
    if (!host())
        return;
    if (!settings().setOwnerName(m_edOrgName->text()))
        Msg::error(QStringLiteral("Ошибка при сохранении имени организации"));
}

void TfrAdminMain::comPortChosen(int index)
{
    m_btConnect->setEnabled(index >= 0);
}

void TfrAdminMain::readerPortChosen(int index)
{
    if (host() && index >= 0)
        settings().setDeskReaderPort(index + 1);
}

void TfrAdminMain::computerEntered()
{
    if (m_cbComPort->currentIndex() < 0) {
        Msg::information(QStringLiteral("Не выбран COM-порт"));
        return;
    }
    ServConnect();
}

void TfrAdminMain::rememberComputer(const QString& name)
{
    if (IsBlank(name))
        return;
    QStringList recent;
    recent << name.trimmed();
    for (QAction* a : m_mnNetComp->actions()) {
        if (recent.size() >= kMaxRecentComputers)
            break;
        const QString item = a->text();
        if (item.compare(name.trimmed(), Qt::CaseInsensitive) != 0 && !item.contains(';'))
            recent << item;
    }
    settings().setRecentComputers(recent);
    setRecentComputers(recent);
}

void TfrAdminMain::setRecentComputers(const QStringList& names)
{
    m_mnNetComp->clear();
    for (const QString& name : names)
        m_mnNetComp->addAction(name);
    m_btNetComp->setEnabled(!names.isEmpty());
}

void TfrAdminMain::ServConnect()
{
    if (!host())
        return;
    const int port = m_cbComPort->currentData().toInt();
    if (port < 1 || port > 255) {
        Msg::information(QStringLiteral("Не выбран COM-порт"));
        return;
    }
    StartupState& s = state();
    AppSettings& ini = settings();
    const QString computer = m_edNetComp->text().trimmed();
    s.NameNetComp = computer;

    // A command of the present link is still waiting: it is not cut off under it.
    if (m_ctx.driverBusy()) {
        Msg::information(DriverGateway::busyText());
        return;
    }
    int rc = 0;
    {
        BusyScope busy(host(), true);
        body()->setEnabled(false);
        const auto enable = qScopeGuard([this] { body()->setEnabled(true); });
        host()->setStatusText(2, QStringLiteral("Поиск компьютера..."));
        if (s.DriverConnected || DriverIsConnected())
            DisconnectDriver();
        rc = ConnectDriver(computer, port);
        if (rc != 0) {
            s.DriverConnected = false;
            host()->setStatusText(2, QStringLiteral("Нет соединения с драйвером"));
            m_edNetComp->clear();
            s.NameNetComp.clear();
            ini.setNameNetComp(QString());
            host()->ConnectOrNot(false);
        } else {
            ini.setNameNetComp(computer);
            s.DriverConnected = true;
            s.ComPortNum = port;
            host()->setStatusText(2, QStringLiteral("Есть соединение с драйвером"));
            host()->ConnectOrNot(true);
            ini.setComPortNum(port);
            rememberComputer(computer);
        }
    }
    if (rc != 0)
        Msg::error(DriverErrorText(rc));
}

void TfrAdminMain::FindDeskReader()
{
    if (!host())
        return;
    int port = 0;
    {
        BusyScope busy(host());
        port = FindReader(0);
    }
    m_cbReaderPort->setCurrentIndex(portIndex(port));
    settings().setDeskReaderPort(port);
    if (port == 0)
        Msg::information(QStringLiteral("Контрольный считыватель не обнаружен"));
    else
        Msg::information(QStringLiteral("Контрольный считыватель подключен к порту COM") +
                         QString::number(port));
}

// ---- choosing and creating a database ------------------------------------------------------

int TfrAdminMain::ownIndex() const
{
    for (int i = 0; host() && i < host()->frameCount(); ++i)
        if (host()->frameAt(i) == this)
            return i;
    return -1;
}

void TfrAdminMain::reactivateSelf()
{
    const int i = ownIndex();
    if (i >= 0)
        host()->activateFrameAt(i);
    else
        FrameActivate();
}

void TfrAdminMain::showOperatorInStatus()
{
    host()->setStatusText(1, statusUser(state().OperatorName));
}

bool TfrAdminMain::closeWorkAreasForChange()
{
    IFrameHost* h = host();
    bool canChange = true;
    // Work areas of the database, the configurator and the monitor outlive the walk; they go
    // once the new database is logged in.
    const auto how = [this](Tframe0* f) {
        return f == this || (f->tag() >= TagAdmin && f->tag() <= TagMonitor) ? FrameWalk::AskOnly
                                                                             : FrameWalk::Close;
    };
    const Tframe0* refused = h->closeFrames(how, [&](Tframe0*) {
        Msg::information(QString::fromUtf8(kNotClosed));
        h->activateFrameAt(h->currentFrameIndex());
        canChange = false;
        return true; // the others are still closed
    });
    return canChange && !refused;
}

int TfrAdminMain::closeWorkAreasForCreate()
{
    bool selfRefused = false;
    const auto how = [this](Tframe0* f) {
        return f == this || f->tag() == TagAdmin ? FrameWalk::AskOnly : FrameWalk::Close;
    };
    const Tframe0* refused = host()->closeFrames(how, [&](Tframe0*) {
        Msg::information(QString::fromUtf8(kNotClosed));
        selfRefused = true;
        return false;
    });
    if (selfRefused)
        return -1;
    return refused ? 0 : 1;
}

void TfrAdminMain::discardOtherWorkAreas()
{
    host()->closeFrames([this](Tframe0* f) {
        return f != this && f->objectName().toUpper() != QLatin1String("FRADMINMAIN")
                   ? FrameWalk::Discard
                   : FrameWalk::Skip;
    });
}

bool TfrAdminMain::ChangeDatabase(const QString& wanted)
{
    if (!host())
        return false;
    QString dir = wanted;
    if (dir.isEmpty())
        dir = SelectDirectoryDialog(QStringLiteral("Выбор директории с БД системы Arvena-S-77"),
                                    QStringLiteral("Директория БД"), QStringLiteral("*.DB"), false,
                                    false, state().DatabaseDir, this);
    if (dir.isEmpty())
        return false;
    return switchWith(SwitchKind::Change, [&dir](DatabaseSwitch& sw) { return sw.ChangeTo(dir); });
}

AliasDef TfrAdminMain::serverPreset() const
{
    const AliasDef current = AliasRegistry().alias(state().AliasName);
    return current.isServer() ? current : AliasDef{};
}

bool TfrAdminMain::ChangeToServerDatabase(const AliasDef& wanted)
{
    if (!host())
        return false;
    AliasDef server = wanted;
    if (server.database.isEmpty()) {
        server = serverPreset();
        if (!TfmServerDb::ask(QStringLiteral("Перейти к БД на сервере"), &server, this))
            return false;
    }
    server.driver = QStringLiteral("POSTGRES");
    server.name = state().AliasName;
    return switchWith(SwitchKind::Change,
                      [&server](DatabaseSwitch& sw) { return sw.ChangeToServer(server); });
}

bool TfrAdminMain::CreateNewDatabase()
{
    if (!host())
        return false;
    StartupState& s = state();
    // Only the administrator creates a database over an open one.
    if (!isAdministrator() && s.DbAvailable) {
        Msg::error(QString::fromUtf8(kNoAccess));
        return false;
    }
    const QString dir = SelectDirectoryDialog(
        QStringLiteral("Директория для новой БД"), QStringLiteral("Директория БД"),
        QStringLiteral("*.DB"), false, true, s.DatabaseDir, this);
    if (dir.isEmpty())
        return false;
    if (!DirHasNoDatabase(dir))
        return false;
    return switchWith(SwitchKind::Create,
                      [&dir](DatabaseSwitch& sw) { return sw.CreateNewDatabaseIn(dir); });
}

bool TfrAdminMain::CreateNewServerDatabase(const AliasDef& wanted)
{
    if (!host())
        return false;
    if (!isAdministrator() && state().DbAvailable) {
        Msg::error(QString::fromUtf8(kNoAccess));
        return false;
    }
    AliasDef server = wanted;
    if (server.database.isEmpty()) {
        server = serverPreset();
        server.database.clear();
        if (!TfmServerDb::ask(QStringLiteral("Создать БД на сервере"), &server, this))
            return false;
    }
    server.driver = QStringLiteral("POSTGRES");
    server.name = state().AliasName;
    return switchWith(SwitchKind::Create,
                      [&server](DatabaseSwitch& sw) { return sw.CreateNewServerDatabase(server); });
}

bool TfrAdminMain::switchWith(SwitchKind kind, const std::function<bool(DatabaseSwitch&)>& run)
{
    // The link's command in flight belongs to the present database.
    if (m_ctx.driverBusy()) {
        Msg::information(DriverGateway::busyText());
        return false;
    }

    StartupState& s = state();
    const bool creating = kind == SwitchKind::Create;
    if (creating) {
        int closed = 0;
        {
            BusyScope busy(host());
            if (s.DbAvailable)
                dm().UpdateStartInfo(false);
            closed = closeWorkAreasForCreate();
        }
        if (closed <= 0) {
            if (closed < 0)
                reactivateSelf();
            return false;
        }
    } else {
        if (s.DbAvailable)
            dm().UpdateStartInfo(false);
        if (!closeWorkAreasForChange()) {
            // A work area that refused and became current keeps its place; otherwise this one
            // comes back.
            if (host()->frameAt(host()->currentFrameIndex()) == this)
                reactivateSelf();
            return false;
        }
        host()->UpdateNavigation();
    }

    DatabaseSwitch sw(settings(), s, dm());
    sw.setDiscardWorkAreas([this] { discardOtherWorkAreas(); });
    sw.setReleaseData([this] { Q_EMIT m_ctx.databaseClosing(); });
    const bool switched = run(sw);
    if (switched) {
        if (host()->frameCount() > 0)
            host()->activateFrameAt(0);
        else if (!creating)
            reactivateSelf();
        if (creating)
            host()->ShowFrame(QStringLiteral("frAdminMain"));
        s.CurrentSubsystem = tag();
    } else {
        reactivateSelf();
    }
    showOperatorInStatus();
    if (switched)
        Q_EMIT m_ctx.databaseChanged();
    return switched;
}
