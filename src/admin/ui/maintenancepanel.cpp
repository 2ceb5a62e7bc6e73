/*
 * Builds the seven maintenance buttons and runs their commands on the open main database. The
 * table commands (indexes and structure) go through runMaintenance, which shows a protocol and
 * clears the damaged flag after a clean run. The integrity check writes its lines into a log
 * window. Clearing the journal, backup, archive and restore each ask through a dialog, do the work
 * inside a BusyScope, and turn a DbError into a message. The button states come from StartupState
 * and the frame's isAdministrator(), so enableButtons must run again whenever either changes. A
 * successful restore can ask the frame to switch to the restored database through switchRequested.
 */
#include "admin/ui/maintenancepanel.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QGridLayout>
#include <QPushButton>

#include "admin/ui/fmarchive.h"
#include "admin/ui/fmclearjournal.h"
#include "admin/ui/fmrestore.h"
#include "admin/ui/fmselectdr.h"
#include "admin/ui/fradminmain.h"
#include "app/appcontext.h"
#include "app/dmscd77.h"
#include "app/startupstate.h"
#include "app/ui/slotguard.h"
#include "common/messageservice.h"
#include "common/ui/busyscope.h"
#include "controllers/ui/fmprotocol.h"
#include "controllers/ui/frmlog.h"
#include "database/dbarchive.h"
#include "database/dbengine.h"
#include "database/dberror.h"
#include "database/tablecheck.h"

namespace {

// Shown when a command that needs the administrator is run by anyone else.
const char* const kNoAccess = "Доступ закрыт";

// Makes a button with an object name, which the menu items refer to through their `follows` field.
QPushButton* button(const char* name, const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

MaintenancePanel::MaintenancePanel(TfrAdminMain& frame, AppContext& context, QWidget* parent)
    : QWidget(parent), m_frame(frame), m_ctx(context)
{
    setObjectName(QStringLiteral("paMaintenance"));
    m_btReindex = button("btReindex", QStringLiteral("Обновить индексы"), this);
    m_btCheckStruct = button("btCheckStruct", QStringLiteral("Проверить структуру БД"), this);
    m_btCheckIntegrity =
        button("btCheckIntegrity", QStringLiteral("Проверить целостность БД"), this);
    m_btBackup = button("btBackup", QStringLiteral("Резервное копирование"), this);
    m_btArchive = button("btArchive", QStringLiteral("Создать архив"), this);
    m_btRestore = button("btRestore", QStringLiteral("Воcстановить из архива"), this);
    m_btClearJournal = button("btClearJournal", QStringLiteral("Очистить журнал"), this);
    // Two columns, so that the frame with its operators fits a 768-pixel-high screen.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    const QList<QPushButton*> all = buttons();
    // The buttons fill column by column. With 7 buttons, rows = (7+1)/2 = 4, so Reindex,
    // CheckStruct, CheckIntegrity and Backup take column 0, and Archive, Restore and ClearJournal
    // take rows 0 to 2 of column 1.
    const int rows = int((all.size() + 1) / 2);
    for (int i = 0; i < all.size(); ++i)
        grid->addWidget(all[i], i % rows, i / rows);

    // Every command ends its errors here, as the message for them.
    auto guarded = [this](void (MaintenancePanel::*command)()) {
        // Wraps a member command in RunGuarded and returns the lambda that a clicked signal can
        // use.
        return [this, command] { RunGuarded([this, command] { (this->*command)(); }); };
    };
    connect(m_btReindex, &QPushButton::clicked, this, guarded(&MaintenancePanel::RebuildIndexes));
    connect(m_btCheckStruct, &QPushButton::clicked, this,
            guarded(&MaintenancePanel::CheckStructure));
    connect(m_btCheckIntegrity, &QPushButton::clicked, this,
            guarded(&MaintenancePanel::CheckReferences));
    connect(m_btClearJournal, &QPushButton::clicked, this, guarded(&MaintenancePanel::ClearEvents));
    connect(m_btBackup, &QPushButton::clicked, this, guarded(&MaintenancePanel::BackupCopy));
    connect(m_btArchive, &QPushButton::clicked, this, guarded(&MaintenancePanel::CreateArchive));
    connect(m_btRestore, &QPushButton::clicked, this, guarded(&MaintenancePanel::RestoreArchive));
}

QList<QPushButton*> MaintenancePanel::buttons() const
{
    // The order of this list decides both the grid layout and the keyboard order the frame builds.
    return {m_btReindex, m_btCheckStruct, m_btCheckIntegrity, m_btBackup,
            m_btArchive, m_btRestore,     m_btClearJournal};
}

void MaintenancePanel::enableButtons()
{
    const StartupState& s = m_ctx.state();
    // Asked once, since isAdministrator() compares strings on each call.
    const bool admin = m_frame.isAdministrator();
    // The maintenance commands work on the open database: without one there is nothing to do.
    for (QPushButton* b :
         {m_btReindex, m_btCheckStruct, m_btCheckIntegrity, m_btBackup, m_btArchive})
        b->setEnabled(s.DbAvailable);
    // Restore needs the administrator, an open database, and a database that is not marked as
    // damaged.
    m_btRestore->setEnabled(admin && s.DbAvailable && !s.DbDamaged);
    // Clearing the journal needs the administrator and an open database. The damaged flag does not
    // matter here.
    m_btClearJournal->setEnabled(admin && s.DbAvailable);
}

bool MaintenancePanel::runMaintenance(MaintenanceMode mode, const TableAction& action)
{
    // The work runs on the open connection, so nothing is disconnected under the areas whose
    // timers still use it.
    BusyScope busy(m_frame.host(), true);
    // The maintenance can put yes/no questions to the operator through Msg::question while it
    // runs.
    const MaintenanceReport report =
        RunTableMaintenance(mode, action, [](const QString& text) { return Msg::question(text); });
    TfmProtocol list(this);
    // The protocol is shown whatever the result, clean or not.
    list.ShowResultList(report.title, report.verdict, true, report.lines);
    if (!report.errors) {
        // A run with no table errors marks the database as sound again.
        m_ctx.state().DbDamaged = false;
        enableButtons(); // a repair enables the restore
    }
    return !report.errors;
}

void MaintenancePanel::RebuildIndexes()
{
    // Every command starts by checking DbAvailable. Called from the menu, it does nothing without
    // a database, just as its disabled button would.
    if (!m_ctx.state().DbAvailable)
        return;
    const QSqlDatabase db = m_ctx.dm().mainDb();
    // The database handle is captured by value, so the action can be called once for each table.
    runMaintenance(MaintenanceMode::Indexes,
                   [db](const QString& table) { return RebuildTableIndexes(db, table); });
}

void MaintenancePanel::CheckStructure()
{
    if (!m_ctx.state().DbAvailable)
        return;
    // The indexes are rebuilt first and shown in their own protocol. Then the structure is checked
    // in a second protocol.
    RebuildIndexes();
    const QSqlDatabase db = m_ctx.dm().mainDb();
    // The engine's page findings are read once and handed to the check of every table.
    const QStringList pages = EnginePageFindings(db);
    runMaintenance(MaintenanceMode::Structure, [db, pages](const QString& table) {
        return VerifyTable(
            db, table, [](const QString& text) { return Msg::question(text); }, pages);
    });
}

void MaintenancePanel::CheckReferences()
{
    if (!m_ctx.state().DbAvailable)
        return;
    // The log window as a report: no start button, "Закрыть", no explanation.
    TfrmLog window(this);
    window.PrepareReport(QStringLiteral("Проверка целостности БД"));
    // Only the work runs inside the busy scope. The window stays open afterwards, when exec()
    // shows the lines to the operator.
    window.runWork([&] {
        BusyScope busy(m_frame.host(), true);
        for (const QString& line : CheckIntegrity(m_ctx.dm().mainDb()))
            window.addLine(line);
    });
    window.exec();
}

void MaintenancePanel::ClearEvents()
{
    // The right is checked again inside the operation itself.
    if (!m_frame.isAdministrator()) {
        Msg::error(QString::fromUtf8(kNoAccess));
        return;
    }
    // The dialog proposes a default date computed from today. The clearing uses the date the
    // operator confirms.
    TfmClearJournal dialog(DefaultJournalClearDate(QDate::currentDate()), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The default button of this question is "No", so pressing Enter does not delete anything.
    if (!Msg::questionDefaultNo(QStringLiteral("Вы действительно хотите очистить журнал ?")))
        return;
    try {
        // The administrator flag is read again here and passed into the operation.
        ClearJournal(m_ctx.dm().mainDb(), dialog.date(), m_frame.isAdministrator());
    } catch (const DbError&) {
        // Any DbError ends up as one generic message. The success message is not shown.
        Msg::error(QStringLiteral("Ошибка при удалении журнала"));
        return;
    }
    Msg::information(QStringLiteral("Записи журнала успешно удалены"));
}

void MaintenancePanel::BackupCopy()
{
    if (!m_ctx.state().DbAvailable)
        return;
    // Typing allowed: a typed folder that does not exist is offered to be made.
    const QString target = SelectDirectoryDialog(
        QStringLiteral("Выбор директории для резервной копии БД"), QStringLiteral("Директория БД"),
        QStringLiteral("*.DB"), false, true,
        DbEngine::isServer(m_ctx.dm().mainDb()) ? QDir::homePath() : m_ctx.state().DatabaseDir,
        this);
    // An empty result means the operator cancelled the choice.
    if (target.isEmpty())
        return;
    try {
        BusyScope busy(m_frame.host(), true);
        // The open database and its directory are handed in together. For a server database the
        // directory may be empty.
        DbArchive::backup(m_ctx.dm().mainDb(), m_ctx.state().DatabaseDir, target);
    } catch (const DbError& e) {
        Msg::error(e.message());
        return;
    }
    Msg::information(QStringLiteral("Резервная копия БД создана") + QStringLiteral("\r\n") +
                     QStringLiteral("Директория") + QStringLiteral(": ") + target);
}

void MaintenancePanel::CreateArchive()
{
    if (!m_ctx.state().DbAvailable)
        return;
    // A server database has no directory of its own: its archives start in the home folder.
    const bool server = DbEngine::isServer(m_ctx.dm().mainDb());
    // The archive's file name comes from DbArchive::defaultName for today's date. The dialog
    // returns the final path.
    TfmArchive dialog(server ? QDir::homePath() : m_ctx.state().DatabaseDir,
                      DbArchive::defaultName(QDate::currentDate()), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString path = dialog.path();
    try {
        BusyScope busy(m_frame.host(), true);
        // The archive gets the current date and time.
        DbArchive::createArchive(m_ctx.dm().mainDb(), path, QDateTime::currentDateTime());
    } catch (const DbError& e) {
        Msg::error(e.message());
        return;
    }
    Msg::information(QStringLiteral("Архив БД успешно создан :") + QStringLiteral("\r\n") + path);
}

void MaintenancePanel::RestoreArchive()
{
    // Checked before anything else, even before a database is known, because a restore can fill an
    // empty directory without any open database.
    if (!m_frame.isAdministrator()) {
        Msg::error(QString::fromUtf8(kNoAccess));
        return;
    }
    const StartupState& s = m_ctx.state();
    // Without an open database the restore always goes into a directory.
    const bool server = s.DbAvailable && DbEngine::isServer(m_ctx.dm().mainDb());
    TfmRestore dialog(server ? QDir::homePath() : s.DatabaseDir, this, server);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString target = dialog.targetDir();
    // The success message names the target directory, unless the server branch below replaces it
    // with the database location.
    QString where = QStringLiteral("Директория") + QStringLiteral(": ") + target;
    try {
        BusyScope busy(m_frame.host(), true);
        if (server)
            where = QStringLiteral("БД") + QStringLiteral(": ") +
                    DbArchive::restoreToServer(dialog.archivePath(), m_ctx.dm().mainDb(), target)
                        .location();
        else
            DbArchive::restore(dialog.archivePath(), target);
    } catch (const DbError& e) {
        Msg::error(e.message());
        return;
    }
    Msg::information(QStringLiteral("Воcстановление БД из архива прошло успешно") +
                     QStringLiteral("\r\n") + where);
    // Only after a successful restore. The frame then switches to the target through
    // ChangeDatabase.
    if (dialog.switchAfter())
        Q_EMIT switchRequested(target);
}
