/*
 * Holds the main and work named connections and runs the startup checks that decide what the
 * console may do with the database. CheckDM77 drives the sequence: CheckDatabase validates the
 * alias and its tables, OpenOperatorList and GetUserAccess log the operator in, and orphaned
 * device rows are removed. Every outcome is written into the shared StartupState (DbAvailable,
 * DbDamaged, DatabaseDir, operator, rights, start subsystem), and most failures end with
 * administrator-only rights rather than an abort. Dialogs reach the code through the optional
 * prompt members, so a missing prompt changes what GetUserAccess and ReviewExpiredPasses can do.
 * PrepareDB and ConnectMainDatabase come after login, and UpdateStartInfo records the last
 * subsystem on exit.
 */
#include "app/dmscd77.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <stdexcept>

#include "app/operators.h"
#include "common/apphome.h"
#include "common/messageservice.h"
#include "database/aliasregistry.h"
#include "database/classifydberror.h"
#include "database/dbengine.h"
#include "database/dberror.h"
#include "database/sqldialect.h"
#include "database/sqlexec.h"
#include "database/tablecheck.h"

namespace {

// Removes a directory tree without ever following a symbolic link: a link is
// removed as a link, so nothing outside the tree is touched.
bool removeTreeNoFollow(const QString& path)
{
    // The link test comes before the existence test because a dangling link reports that it does
    // not exist yet must still go, and a link to a directory is removed here instead of being
    // descended into.
    const QFileInfo fi(path);
    if (fi.isSymLink())
        return QFile::remove(path);
    if (!fi.exists())
        return true;
    if (!fi.isDir())
        return QFile::remove(path);
    bool ok = true;
    const QFileInfoList entries = QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                           QDir::Hidden | QDir::System);
    for (const QFileInfo& e : entries)
        ok = removeTreeNoFollow(e.absoluteFilePath()) && ok;
    // rmdir fails if any entry survived, which also makes the result false.
    return QDir().rmdir(path) && ok;
}

// One-character string at 1-based position pos, or empty when the text is shorter; for about
// "SSSSSS1", position 7 gives "1" and position 8 gives "".
QString bool8(const QString& about, int pos)
{
    return about.size() >= pos ? about.mid(pos - 1, 1) : QString();
}

} // namespace

TdmSCD77::TdmSCD77(AppSettings& settings, StartupState& state, QObject* parent)
    : QObject(parent), m_settings(settings), m_state(state)
{
}

TdmSCD77::~TdmSCD77()
{
    // Both named connections are closed when the data module goes away.
    closeConnections();
}

void TdmSCD77::DataModuleCreate()
{
    const QString home = AppHome::dir();
    const QString marker = QDir(home).filePath(QStringLiteral("FirstRun.Tmp"));
    // When the first-run marker is present, TEMP is wiped and recreated and the marker is deleted,
    // so the wipe happens once; failing to recreate TEMP throws.
    if (QFileInfo::exists(marker)) {
        // Work files of the previous installation go; the wipe stays inside the
        // home.
        const QString work = QDir(home).filePath(QStringLiteral("TEMP"));
        removeTreeNoFollow(work);
        QFile::remove(marker);
        if (!QDir().mkpath(work))
            throw std::runtime_error(QStringLiteral("Не могу создать %1").arg(work).toStdString());
    }
    // The private "temp" directory must exist; if it cannot be created, creation of the data
    // module throws.
    const QString privateDir = QDir(home).filePath(QStringLiteral("temp"));
    if (!QFileInfo(privateDir).isDir() && !QDir().mkpath(privateDir))
        throw std::runtime_error(
            QString(QStringLiteral("Не могу создать ") + home + QStringLiteral("/temp"))
                .toStdString());
    // TEMP is created on every start; a failure here is not reported.
    QDir().mkpath(QDir(home).filePath(QStringLiteral("TEMP")));
}

QSqlDatabase TdmSCD77::mainDb() const
{
    // Passing false returns the registered connection without trying to open it; when no
    // connection of that name exists, the result is invalid.
    return QSqlDatabase::database(QString::fromLatin1(MainConnection), false);
}

QSqlDatabase TdmSCD77::workDb() const
{
    return QSqlDatabase::database(QString::fromLatin1(WorkConnection), false);
}

void TdmSCD77::closeConnections()
{
    DbEngine::close(QString::fromLatin1(MainConnection));
    DbEngine::close(QString::fromLatin1(WorkConnection));
}

void TdmSCD77::openMain(const QString& dir)
{
    // A server alias names its database by location, not by a directory.
    const AliasDef a = AliasRegistry().alias(m_state.AliasName);
    // A server alias is opened as a server only when dir is exactly its location; any other dir is
    // opened as a directory database.
    if (a.isServer() && dir == a.location())
        DbEngine::openServer(QString::fromLatin1(MainConnection), a);
    else
        DbEngine::openDirectory(QString::fromLatin1(MainConnection), dir, false);
}

bool TdmSCD77::CheckBDEVersion()
{
    QString detail;
    // When the engine version is acceptable this returns at once; otherwise the operator sees the
    // requirement and false is returned.
    if (DbEngine::engineVersionOk(&detail))
        return true;
    Msg::error(QStringLiteral("Версия BDE не соответствует нужной: должна быть 5.0") +
               QStringLiteral("\r\n") + QStringLiteral("Обратитесь к администратору"));
    return false;
}

bool TdmSCD77::CheckLangDriverPdx()
{
    // Our engine registers the Cyrillic collation on each connection; the check
    // proves it works.
    const QSqlDatabase db = mainDb();
    // Without an open main connection there is nothing to test, so the check passes.
    if (!db.isOpen())
        return true;
    QString detail;
    return DbEngine::collationOk(db, &detail);
}

bool TdmSCD77::CheckDatabase()
{
    StartupState& s = m_state;
    // The verification component and the driver are checked before the alias is looked at; either
    // missing is the only case that returns false.
    if (!DbEngine::verificationAvailable()) {
        Msg::error(
            QStringLiteral("Нарушен состав необходимых системе файлов:\r\nв директории ПО не "
                           "найден файл TUTIL32.DLL.\r\nЗапуск системы невозможен"));
        return false;
    }
    if (!DbEngine::driverAvailable()) {
        Msg::error(QStringLiteral("Не найден BDE. Обратитесь к администратору"));
        return false;
    }
    AliasRegistry aliases;
    const bool aliasExists = aliases.exists(s.AliasName);
    CheckBDEVersion();

    if (aliasExists) {
        closeConnections();
        const AliasDef alias = aliases.alias(s.AliasName);
        const QString path = alias.isServer() ? alias.location() : alias.path;
        const bool server = alias.isServer();
        // A directory alias with a blank path simply leaves the database unavailable, without a
        // message.
        if (!server && IsBlank(path)) {
            s.DbAvailable = false;
        } else {
            QString message = (server ? QStringLiteral("Невозможно открыть БД")
                                      : QStringLiteral("Невозможно открыть БД в директории")) +
                              QStringLiteral("\r\n") + path + QStringLiteral("\r\n") +
                              QStringLiteral("\r\n");
            try {
                // A damaged or unwritable file fails here: the directory cannot be used, the
                // database is not marked damaged.
                if (server || DbEngine::databaseExists(path)) {
                    openMain(path);
                    if (!CheckLangDriverPdx())
                        throw DbError(DbErrorKind::General,
                                      QStringLiteral("Cyrillic collation is not available"));
                    EnsureErrEvents(mainDb());
                }
                // When a directory holds no database yet, the open is skipped and the table check
                // inspects the directory itself, appending its findings to message.
                const bool tablesOk = server ? CheckExistTables77(mainDb(), message)
                                             : CheckExistTables77(path, message);
                if (tablesOk) {
                    // For a server, DatabaseDir receives the server's location rather than a
                    // directory.
                    s.DatabaseDir = path;
                } else {
                    Msg::information(message);
                    s.DbAvailable = false;
                    s.DatabaseDir.clear();
                }
            } catch (const DbError& e) {
                // The access classes (and, for a directory, the shared-state class) say what
                // the operator can do about it.
                const int cls = ClassifyDbError(e);
                // A server that could not be reached says which of its reasons it was.
                const QString serverWhy = server ? ServerConnectFailureText(e) : QString();
                // A server's specific connection reason takes precedence over the error-class
                // text.
                if (!serverWhy.isEmpty())
                    message += serverWhy;
                else if ((!server && cls == 20) || IsAccessClass(cls))
                    message += DbErrorText(cls);
                Msg::error(message);
                s.DbAvailable = false;
                s.DatabaseDir.clear();
            }
        }
    } else {
        s.DbAvailable = false;
        // A missing alias is created with an empty path, so the database stays unavailable and the
        // next start reaches the blank-path case.
        aliases.createStandard(s.AliasName, QString());
    }
    // Every path that reaches here closes both connections, so later steps open what they need
    // afresh.
    closeConnections();
    return true;
}

bool TdmSCD77::OpenOperatorList()
{
    StartupState& s = m_state;
    try {
        // Opening the database and listing operators proves the operator table is readable; on
        // failure, only the administrator subsystem remains, it becomes the start subsystem and
        // the database is marked damaged.
        openMain(s.DatabaseDir);
        Operators(mainDb()).list();
        return true;
    } catch (const DbError&) {
        Msg::error(QStringLiteral("Список пользователей разрушен или недоступен") +
                   QStringLiteral("\r\n") + QStringLiteral("Работа с БД невозможна"));
        s.DbAvailable = false;
        s.onlyAdminRight();
        s.StartSubsystem = TagAdmin;
        s.DbDamaged = true;
        return false;
    }
}

// Returns false only when CheckDatabase fails or GetUserAccess refuses the login; database
// failures return true with administrator-only rights so the console can still start.
bool TdmSCD77::CheckDM77()
{
    StartupState& s = m_state;
    try {
        if (!CheckDatabase())
            return false;
        if (s.DbAvailable) {
            // An unreadable operator list still returns true and keeps the administrator-only
            // state that OpenOperatorList set.
            if (!OpenOperatorList())
                return true;
            if (!GetUserAccess())
                return false;
            // The device sort order is read only after a successful login.
            m_devOrder = m_settings.sortDev();
        }
        // An unavailable database (including one made unavailable during login) grants
        // administrator rights only.
        if (!s.DbAvailable)
            s.onlyAdminRight();
        if (s.DbAvailable)
            removeVanishedDeviceRows();
    } catch (const DbError&) {
        Msg::error(QStringLiteral("Не удалось открыть БД") + QStringLiteral("\r\n") +
                   QStringLiteral("Доступна только подсистема АДМИНИСТРАТОР"));
        s.onlyAdminRight();
        s.DbDamaged = true;
        s.DbAvailable = false;
        closeConnections();
    }
    return true;
}

void TdmSCD77::removeVanishedDeviceRows()
{
    const QSqlDatabase db = mainDb();
    try {
        // Collects devices that CARD_LIST or STAFF_LIST still reference but DEVICES no longer has;
        // UNION removes duplicates between the two lists.
        QSqlQuery q =
            Sql::exec(db, QStringLiteral("SELECT DISTINCT cl.DEVICE FROM CARD_LIST cl "
                                         "LEFT OUTER JOIN DEVICES d ON (cl.DEVICE = d.DEVICE_ID) "
                                         "WHERE d.DEVICE_ID IS NULL "
                                         "UNION "
                                         "SELECT DISTINCT sl.DEVICE FROM STAFF_LIST sl "
                                         "LEFT OUTER JOIN DEVICES d ON (sl.DEVICE = d.DEVICE_ID) "
                                         "WHERE d.DEVICE_ID IS NULL"));
        QList<QVariant> devices;
        while (q.next())
            devices.append(q.value(0));
        // The result set is released before the deletes run on the same connection.
        q.finish();
        for (const QVariant& device : devices) {
            // Each device's two deletes are committed together, one device at a time, so devices
            // handled before a failure stay removed.
            SqlTransaction tx(db);
            Sql::exec(db, QStringLiteral("DELETE FROM CARD_LIST WHERE CARD_LIST.DEVICE = :DEVICE"),
                      QVariantMap{{QStringLiteral(":DEVICE"), device}});
            Sql::exec(db, QStringLiteral("DELETE FROM STAFF_LIST WHERE DEVICE = :DEVICE"),
                      QVariantMap{{QStringLiteral(":DEVICE"), device}});
            tx.commit();
        }
    } catch (const DbError&) {
        // The first failure ends the clean-up; the rows are tried again at the next
        // start.
    }
}

bool TdmSCD77::AddUser77(const QString& password, const QString& name, const QString& rights)
{
    try {
        Operators ops(mainDb());
        ops.GetZNList();
        ops.add(password, name, rights);
    } catch (const DbError&) {
        try {
            Operators(mainDb()).list();
        } catch (const DbError&) {
            Msg::error(QStringLiteral("Список пользователей недоступен"));
        }
        return false;
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool TdmSCD77::GetUserAccess()
{
    StartupState& s = m_state;
    Operators ops(mainDb());
    QList<OperatorRecord> all;
    try {
        ops.GetZNList();
        all = ops.list();
    } catch (const DbError&) {
        Msg::error(QStringLiteral("Список пользователей разрушен или недоступен"));
        return false;
    }
    // Rights are cleared first so that every return path starts from none granted.
    s.clearRights();

    const auto adminFailed = [&s]() {
        Msg::error(QStringLiteral("Ошибка при регистрации администратора БД"));
        s.DbAvailable = false;
        s.StartSubsystem = TagAdmin;
        s.SubsystemRights[TagAdmin] = true;
        return false;
    };

    // An empty operator list means a new database: admin is created with the initial password,
    // subsystems 1 to 9 are granted, the administrator subsystem starts, and no login prompt is
    // shown.
    if (all.isEmpty()) {
        if (!AddUser77(m_settings.initialAdminPassword(), QStringLiteral("admin"),
                       QStringLiteral("SSSSSS1")))
            return adminFailed();
        for (int i = 1; i <= 9; ++i)
            s.SubsystemRights[i] = true;
        s.StartSubsystem = TagAdmin;
        s.OperatorName.clear();
        s.OperatorGlobal = 0;
        return true;
    }

    try {
        const auto admin = ops.findByName(QStringLiteral("admin"));
        if (admin) {
            // Position 7 not being S rewrites admin's rights to seven S plus the last character of
            // the trimmed text; for "SSSSSS1", position 7 is "1", so it becomes "SSSSSSS1".
            if (bool8(admin->about, 7) != QLatin1String("S")) {
                const QString trimmed = admin->about.trimmed();
                ops.setRights(admin->global, QStringLiteral("SSSSSSS") + trimmed.right(1));
            }
        } else if (!AddUser77(m_settings.initialAdminPassword(), QStringLiteral("admin"),
                              QStringLiteral("SSSSSS1"))) {
            return adminFailed();
        }
    } catch (const DbError&) {
        return adminFailed();
    }

    // Without a login prompt nobody can log in, so access is refused.
    if (!m_loginPrompt)
        return false;
    QString name = QStringLiteral("ADMIN");
    QString password;
    std::optional<OperatorRecord> op;
    // Repeats until a login succeeds; cancelling the prompt returns false.
    for (;;) {
        if (!m_loginPrompt->ask(name, password))
            return false;
        try {
            op = ops.findByName(name);
            if (op && ops.checkPassword(*op, password)) {
                // A non-empty password ends the loop, and so does an empty one when the settings
                // do not require a password.
                if (!password.isEmpty() || !m_settings.requirePassword())
                    break;
                // An empty password is the first login of a new database's administrator (or
                // a reset); the operator sets one before going on.
                QString fresh;
                // Cancelling the new-password prompt, or having none, returns to the login; a
                // failed save shows its reason and returns to the login too.
                if (m_newPasswordPrompt && m_newPasswordPrompt->ask(op->name, fresh)) {
                    try {
                        ops.setPassword(op->global, fresh);
                    } catch (const DbError& e) {
                        // The typed password is overwritten before the string is dropped.
                        fresh.fill(QLatin1Char('\0'));
                        Msg::error(QStringLiteral("Не удалось сохранить пароль: ") + e.message());
                        continue;
                    }
                    fresh.fill(QLatin1Char('\0'));
                    break;
                }
                continue;
            }
        } catch (const DbError&) {
        }
        // A database error during lookup is reported the same way as a wrong name or password.
        Msg::error(QStringLiteral("Ошибка при вводе имени или пароля"));
        // A wrong password is not offered again.
        password.fill(QLatin1Char('\0'));
        password.clear();
        m_loginPrompt->focusName();
    }
    password.fill(QLatin1Char('\0'));

    s.OperatorName = op->name;
    s.OperatorGlobal = op->global;
    // Positions 1 to 7 of the rights text grant subsystems 1 to 7 when they hold S; for "S
    // SSSSS3", subsystem 2 is denied.
    for (int i = 1; i <= 7; ++i)
        s.SubsystemRights[i] = bool8(op->about, i) == QLatin1String("S");
    // The passes right always equals the staff right.
    s.SubsystemRights[TagPasses] = s.SubsystemRights[TagStaff];

    const QString about = op->about.trimmed();
    const QString quotedName = QLatin1Char('"') + op->name + QLatin1Char('"');
    // An eight-character text ends with the start subsystem digit; for "SSSSSSS4" with subsystem 4
    // not granted, the smallest granted subsystem starts instead.
    if (about.size() == 8) {
        const QChar c = about.at(7);
        int start = c.isDigit() ? c.digitValue() : 0;
        // An operator with no granted subsystem is told so and refused.
        if (s.smallestGrantedTag() == 0) {
            Msg::information(quotedName + QStringLiteral(": ") +
                             QStringLiteral("не определен доступ в систему"));
            return false;
        }
        if (start >= 1 && start <= 9 && !s.right(start))
            start = s.smallestGrantedTag();
        s.StartSubsystem = start;
    } else {
        s.StartSubsystem = s.smallestGrantedTag();
        if (s.StartSubsystem == 0) {
            Msg::information(quotedName + QStringLiteral(": ") +
                             QStringLiteral("не определен доступ в систему") +
                             QStringLiteral("\r\n") +
                             QStringLiteral("Обратитесь к администратору"));
            return false;
        }
    }

    // Expired passes are reviewed only for operators with the device right, and only when the
    // settings ask for it.
    if (s.right(TagDevice) && m_settings.reviewExpiredPasses())
        ReviewExpiredPasses();
    return true;
}

void TdmSCD77::ReviewExpiredPasses()
{
    const QSqlDatabase db = mainDb();
    const QDate today = QDate::currentDate();
    QList<int> staff;
    QStringList people; // as the question names them
    try {
        // Selects staff who have a card with DATE1 on or before today and who either lack access
        // value 1, or have it together with a card marked not valid.
        QSqlQuery q = Sql::exec(
            db,
            QStringLiteral("SELECT DISTINCT ss.STAFF_ID, ss.LAST_NAME, ss.FIRST_NAME, "
                           "ss.PATRONOMIC, ss.TAB_NO FROM STAFF ss "
                           "INNER JOIN STAFF_LIST s2 ON (ss.STAFF_ID = s2.STAFF) "
                           "INNER JOIN CARDS cc ON (ss.STAFF_ID = cc.STAFF) "
                           "WHERE cc.DATE1 <= :TODAY "
                           "AND (s2.ACCS <> 1 OR (s2.ACCS = 1 AND cc.VALID = :NOTVALID)) "
                           "ORDER BY ss.LAST_NAME, ss.FIRST_NAME, ss.PATRONOMIC, ss.STAFF_ID"),
            QVariantMap{{QStringLiteral(":TODAY"), today}, {QStringLiteral(":NOTVALID"), false}});
        while (q.next()) {
            staff.append(q.value(0).toInt());
            QStringList name;
            for (int c = 1; c <= 3; ++c)
                if (!q.value(c).toString().trimmed().isEmpty())
                    name << q.value(c).toString().trimmed();
            const QString tabNo = q.value(4).toString().trimmed();
            // The display name joins the non-empty name parts and adds the tab number when there
            // is one.
            people << (tabNo.isEmpty() ? name.join(QLatin1Char(' '))
                                       : name.join(QLatin1Char(' ')) + QStringLiteral(" (Таб № ") +
                                             tabNo + QLatin1Char(')'));
        }
    } catch (const DbError&) {
        return;
    }
    // Nothing is asked when no one matches or no prompt is set.
    if (staff.isEmpty() || !m_expiredPrompt)
        return;
    m_expiredPrompt->setStaff(people);
    int mode = 0;
    int days = 30;
    m_expiredPrompt->ask(mode, days);
    // Only modes 1 and 2 change anything; the prompt's other answers leave the data as it is.
    if (mode != 1 && mode != 2)
        return;
    try {
        SqlTransaction tx(db);
        if (mode == 1) {
            // Mode 1 sets access value 1 for every listed person.
            for (int id : staff)
                Sql::exec(db,
                          QStringLiteral("UPDATE STAFF_LIST SET ACCS = 1 WHERE "
                                         "STAFF_LIST.STAFF = :STAFF"),
                          QVariantMap{{QStringLiteral(":STAFF"), id}});
        } else {
            // Mode 2 moves every card dated on or before today, not only the listed people's, to
            // today plus the chosen days, clamped to 0..365 (400 becomes 365), then sets access
            // value 0 for the listed people.
            Sql::exec(
                db, QStringLiteral("UPDATE CARDS SET DATE1 = :NEWDATE WHERE CARDS.DATE1 <= :TODAY"),
                QVariantMap{{QStringLiteral(":NEWDATE"), today.addDays(qBound(0, days, 365))},
                            {QStringLiteral(":TODAY"), today}});
            for (int id : staff)
                Sql::exec(db,
                          QStringLiteral("UPDATE STAFF_LIST SET ACCS = 0 WHERE "
                                         "STAFF_LIST.STAFF = :STAFF"),
                          QVariantMap{{QStringLiteral(":STAFF"), id}});
        }
        tx.commit();
    } catch (const DbError& e) {
        Msg::error(e.message());
        return;
    }
    // After the commit, a full device pass runs only in mode 1 and only while the driver
    // connection has not failed; the listed people's passes are checked in both modes.
    if (m_expiredSync) {
        if (mode == 1 && !m_driverConnectFailed)
            m_expiredSync->fullDevicePass();
        m_expiredSync->checkPasses(staff);
    }
}

void TdmSCD77::UpdateStartInfo(bool closeAfter)
{
    StartupState& s = m_state;
    if (s.OperatorGlobal != 0) {
        try {
            // The main connection is used when it is open, otherwise the work connection.
            Operators ops(mainDb().isOpen() ? mainDb() : workDb());
            if (const auto op = ops.findByGlobal(s.OperatorGlobal)) {
                // The first seven characters are kept, padded with spaces when shorter ("SSS"
                // becomes "SSS" plus four spaces), and the current subsystem number is appended.
                QString about = op->about.left(7).leftJustified(7, QLatin1Char(' '));
                about += QString::number(s.CurrentSubsystem);
                // The pass-template frame carries tag 7; its right is 8.
                if (about.endsWith(QLatin1Char('7')))
                    about[about.size() - 1] = QLatin1Char('8');
                ops.setRights(op->global, about);
            }
        } catch (const DbError&) {
        }
    }
    if (closeAfter)
        closeConnections();
}

void TdmSCD77::ConnectMainDatabase()
{
    // The work connection is always closed first, and it is reopened through the alias only when
    // the database is available.
    DbEngine::close(QString::fromLatin1(WorkConnection));
    if (!m_state.DbAvailable)
        return;
    try {
        DbEngine::openAlias(QString::fromLatin1(WorkConnection), m_state.AliasName);
        if (!mainDb().isOpen())
            openMain(m_state.DatabaseDir);
    } catch (const DbError&) {
        // Any open failure becomes a std::runtime_error naming the alias.
        throw std::runtime_error(QString(QStringLiteral("Не удается подключиться к ") +
                                         QLatin1Char('"') + m_state.AliasName + QLatin1Char('"'))
                                     .toStdString());
    }
}

bool TdmSCD77::PrepareDB()
{
    StartupState& s = m_state;
    m_devOrder = m_settings.sortDev();
    try {
        QSqlQuery q(mainDb());
        // A closed main connection or a failed prepare is turned into a DbError, so both go
        // through the classification below.
        if (!mainDb().isOpen() || !q.prepare(devConfigSql()))
            throw DbEngine::dialect(mainDb()).error(q.lastError(), QStringLiteral("quDevConfig"));
        return true;
    } catch (const DbError& e) {
        // Entries are checked in order, and the first corrupt or busy entry decides: corrupt gives
        // administrator-only rights, marks the database damaged and returns true; busy gives
        // administrator-only rights, makes the database unavailable and returns true.
        for (const DbErrorEntry& entry : e.entries()) {
            if (entry.kind == DbErrorKind::Corrupt || entry.kind == DbErrorKind::CorruptIndex ||
                entry.kind == DbErrorKind::NotADatabase ||
                entry.message.contains(QLatin1String("corrupt"), Qt::CaseInsensitive)) {
                Msg::error(QStringLiteral("БД повреждена. Работа невозможна") +
                           QStringLiteral("\r\n") +
                           QStringLiteral("Доступна только подсистема АДМИНИСТРАТОР"));
                s.onlyAdminRight();
                s.DbDamaged = true;
                return true;
            }
            if (entry.kind == DbErrorKind::Busy) {
                Msg::error(
                    QStringLiteral("Нет доступа к БД. Возможно, с ней работает другая программа") +
                    QStringLiteral("Обратитесь к администратору"));
                s.onlyAdminRight();
                s.DbAvailable = false;
                return true;
            }
        }
        // Without the driver the start cannot continue; any other error gives administrator-only
        // rights, marks the database damaged and returns false.
        if (!DbEngine::driverAvailable()) {
            Msg::error(QStringLiteral("Не найден BDE. Обратитесь к администратору"));
            return false;
        }
        Msg::error(QStringLiteral("Неопознанная ошибка открытия БД") + QStringLiteral("\r\n") +
                   QStringLiteral("Доступна только подсистема АДМИНИСТРАТОР"));
        s.onlyAdminRight();
        s.DbDamaged = true;
        return false;
    }
}

QString TdmSCD77::devConfigSql() const
{
    return devConfigSql(m_devOrder);
}

QString TdmSCD77::devConfigSql(const QString& sortDev)
{
    QString order = QStringLiteral("d.NAME");
    // An invalid sort setting falls back to ordering by name.
    if (AppSettings::isValidSortDev(sortDev)) {
        QStringList keys;
        for (QString k : sortDev.split(QLatin1Char(','))) {
            k = k.trimmed();
            // The number key is the computed column, named without the table alias.
            if (k.startsWith(QLatin1String("d.CODEInt"), Qt::CaseInsensitive))
                k = QStringLiteral("CODEInt") + k.mid(9);
            keys << k;
        }
        order = keys.join(QLatin1Char(','));
    }
    // The order text is appended to the query as it is; only the validity check above stands
    // between the setting and the SQL.
    return QStringLiteral("SELECT d.DEVICE_ID AS DEVICE_ID, d.TYPE TYPE, d.CODE "
                          "CODE, d.NAME NAME, d.T_OPEN T_OPEN, "
                          "d.T_UNBLOCK T_UNBLOCK, d.SOUND SOUND, d.TYPE_DU "
                          "TYPE_DU, d.ORIENT ORIENT, d.ORIENTDU ORIENTDU, "
                          "d.NAMEIN, d.NAMEOUT, d.READER, d.ABSENT, CAST(d.CODE "
                          "AS INTEGER) AS CODEInt, "
                          "LIST_EL.NAME NAMETYPE, d.CTRLTIMZONES, d.ANTIPASS, "
                          "LIST_EL.EL, d.CARDCAP, d.IMPULS_STAT\n"
                          "   FROM DEVICES d\n"
                          "   INNER JOIN LIST_EL LIST_EL\n"
                          "   ON (LIST_EL.GLOBAL = d.TYPE)\n"
                          "   ORDER BY ") +
           order;
}
