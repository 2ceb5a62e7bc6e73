/*
 * Runs maintenance jobs on an open database. RunTableMaintenance calls a caller-supplied action on
 * each Schema::requiredTables entry and gathers report lines and a verdict. VerifyTable checks one
 * table against its Schema description: tableFindings scans the rows, compares index names and
 * picks out the engine's page findings, and rebuildTable recreates the table on request.
 * CheckIntegrity repairs dangling references and the PRODUCT counter, and ClearJournal deletes old
 * events. Engine-specific steps go through the connection's SqlDialect; EnginePageFindings reads
 * the whole-database page check once, so a run need not repeat it for each table.
 */
#include "database/maintenance.h"

#include <exception>

#include <QSqlQuery>

#include "database/dbengine.h"
#include "database/dberror.h"
#include "database/schema.h"
#include "database/sqldialect.h"
#include "database/sqlexec.h"
#include "database/tablecheck.h"

namespace {

// Example: "devices" becomes "DEVICES.DB", the name shown in the operator's messages.
QString fileName(const QString& table)
{
    return table.toUpper() + QStringLiteral(".DB");
}

// The copy a rebuild keeps: the table name with its last character replaced by "_".
QString keptCopyName(const QString& table)
{
    QString name = table.toUpper();
    // Example: "DEVICES" becomes "DEVICE_".
    name[name.size() - 1] = QLatin1Char('_');
    return name;
}

// Trims and upper-cases names reported by the dialect, so they can be compared with upper-cased
// Schema names whatever case the engine keeps.
QStringList upper(const QStringList& l)
{
    QStringList out;
    for (const QString& s : l)
        out << s.trimmed().toUpper();
    return out;
}

// The findings of one table: unreadable rows, missing indexes, page findings naming it.
QStringList tableFindings(const QSqlDatabase& db, const TableDef& t,
                          const QStringList& pageFindings)
{
    QStringList findings;
    try {
        // Reading every row makes the engine touch each one; the first failing read ends the scan,
        // and its message becomes a finding.
        QSqlQuery q = Sql::exec(db, QStringLiteral("SELECT * FROM ") + t.name);
        while (Sql::next(q)) {
        }
    } catch (const DbError& e) {
        findings << e.message();
    }
    SqlDialect& d = DbEngine::dialect(db);
    // A required index counts as missing when its Schema::indexName is not among the names the
    // engine lists for the table.
    const QStringList present = upper(d.indexNames(db, t.name));
    for (const IndexDef& i : t.indexes) {
        const QString name = Schema::indexName(t, i);
        if (!present.contains(name))
            findings << QStringLiteral("Нет индекса ") + name;
    }
    for (const QString& line : pageFindings) {
        const QString u = line.toUpper();
        // A page finding is credited to this table when the upper-cased line contains the table
        // name preceded by a space and followed by a dot, or any of the table's index names.
        bool names = u.contains(QLatin1Char(' ') + t.name + QLatin1Char('.'));
        for (const IndexDef& i : t.indexes)
            names = names || u.contains(Schema::indexName(t, i));
        if (names)
            findings << line;
    }
    return findings;
}

// Rebuilds the table from its description, keeping the old rows in the "_" copy. One
// transaction: a failure leaves the table as it was.
void rebuildTable(const QSqlDatabase& db, const TableDef& t)
{
    SqlDialect& d = DbEngine::dialect(db);
    const QString copy = keptCopyName(t.name);
    SqlTransaction tx(db);
    // The schema lock is taken before the current columns are read and any table is dropped.
    d.lockSchema(db);
    // Only columns present both in the table and in its description are copied back. New columns
    // get whatever createTableSql defines, and dropped ones survive only in the copy.
    const QStringList existing = upper(d.columnNames(db, t.name));
    QStringList columns;
    for (const FieldDef& f : t.fields)
        if (existing.contains(f.name.toUpper()))
            columns << f.name;
    // An earlier kept copy is dropped first, so CREATE TABLE AS never meets an existing name.
    Sql::exec(db, QStringLiteral("DROP TABLE IF EXISTS ") + copy);
    Sql::exec(db, QStringLiteral("CREATE TABLE ") + copy + QStringLiteral(" AS SELECT * FROM ") +
                      t.name);
    Sql::exec(db, QStringLiteral("DROP TABLE ") + t.name);
    Sql::exec(db, d.createTableSql(t));
    const QString list = columns.join(QStringLiteral(", "));
    Sql::exec(db, QStringLiteral("INSERT INTO ") + t.name + QStringLiteral(" (") + list +
                      QStringLiteral(") SELECT ") + list + QStringLiteral(" FROM ") + copy);
    // Indexes are created after the rows are inserted.
    for (const IndexDef& i : t.indexes)
        Sql::exec(db, d.createIndexSql(t, i));
    tx.commit();
}

// The highest identifier in use over the tables whose keys the PRODUCT counter issues.
const char* const kHighestIdentifier =
    "(SELECT MAX(M) FROM (SELECT MAX(DEVICE_ID) AS M FROM DEVICES"
    " UNION ALL SELECT MAX(STAFF_ID) FROM STAFF UNION ALL SELECT MAX(TZ_ID) FROM TIME_ZONE"
    " UNION ALL SELECT MAX(EV_ID) FROM EVENTS UNION ALL SELECT MAX(CARD_ID) FROM CARDS"
    " UNION ALL SELECT MAX(CHEM_ID) FROM CHEMS) IDS)";

// Indents outcome lines under their heading in the integrity log.
const char* const kIndent = "               ";

} // namespace

QString MaintenanceTitle(MaintenanceMode mode)
{
    // The title depends only on the mode; RunTableMaintenance puts it in the report.
    return mode == MaintenanceMode::Indexes
               ? QStringLiteral("Проверка и обновление индексов...")
               : QStringLiteral("Проверка и воcстановление структуры БД...");
}

MaintenanceReport RunTableMaintenance(MaintenanceMode mode, const TableAction& action,
                                      const AskContinue& askContinue,
                                      const MaintenanceProgress& progress)
{
    const bool indexes = mode == MaintenanceMode::Indexes;
    MaintenanceReport report;
    report.title = MaintenanceTitle(mode);
    const QList<Schema::RequiredTable>& tables = Schema::requiredTables();
    int done = 0;
    for (const Schema::RequiredTable& t : tables) {
        QString error;
        try {
            // The action's return value is the table's error text; an empty string counts as
            // success.
            error = action(t.name);
        } catch (const std::exception& e) {
            report.errors = true;
            const QString text = e.what();
            // Without an askContinue, or after a "no", stopped is set; the loop still records this
            // table's line and calls progress before breaking.
            if (!askContinue || !askContinue(text + QStringLiteral("\r\nПродолжить?")))
                report.stopped = true;
            error = text;
        }
        // A successful table gets the mode's success suffix, and a failed one gets its error text.
        if (error.isEmpty()) {
            report.lines << t.description + (indexes ? QStringLiteral(". Восстановлены")
                                                     : QStringLiteral(". Ошибок нет"));
        } else {
            report.errors = true;
            report.lines << t.description + QStringLiteral(". ОШИБКА: ") + error;
        }
        if (progress)
            progress(++done, int(tables.size()));
        if (report.stopped)
            break;
    }
    // The verdict depends on the mode and on whether any table failed or threw.
    if (indexes)
        report.verdict = report.errors ? QStringLiteral("Были ОШИБКИ при восстановлении индексов")
                                       : QStringLiteral("Все индексы УСПЕШНО восстановлены");
    else
        report.verdict = report.errors
                             ? QStringLiteral("Были ОШИБКИ при восстановлении структуры БД")
                             : QStringLiteral("Проверка стpуктуры БД прошла УСПЕШНО");
    return report;
}

QStringList EnginePageFindings(const QSqlDatabase& db)
{
    try {
        return DbEngine::dialect(db).integrityProblems(db);
    } catch (const DbError&) {
        // An engine without a page check has nothing to add to the table scans.
        return {};
    }
}

// This overload reads the page findings itself, so each call repeats the whole-database check.
QString VerifyTable(const QSqlDatabase& db, const QString& table, const AskRebuild& askRebuild)
{
    return VerifyTable(db, table, askRebuild, EnginePageFindings(db));
}

QString VerifyTable(const QSqlDatabase& db, const QString& table, const AskRebuild& askRebuild,
                    const QStringList& pageFindings)
{
    // A table that Schema does not describe is reported as fine.
    const TableDef* t = Schema::table(table);
    if (!t)
        return {};
    const QStringList findings = tableFindings(db, *t, pageFindings);
    if (findings.isEmpty())
        return {};
    const QString question =
        QStringLiteral("Таблица %1 повреждена. Восстановить?").arg(fileName(t->name));
    // Without askRebuild, or when it answers no, the table is reported as damaged.
    if (askRebuild && askRebuild(question)) {
        try {
            rebuildTable(db, *t);
            // The recheck passes no page findings, because those were read before the rebuild. If
            // findings remain, the original last finding is reported below.
            if (tableFindings(db, *t, {}).isEmpty())
                return {};
        } catch (const DbError& e) {
            // A failed rebuild reports the DbError message along with the advice to restore a
            // backup.
            return QStringLiteral("Таблица %1 повреждена и не может быть восстановлена; "
                                  "восстановите из резервной копии")
                       .arg(fileName(t->name)) +
                   QStringLiteral(". ") + e.message() + QStringLiteral(". ");
        }
    }
    // Only the last finding is reported, e.g. a page line when it comes after a missing-index
    // line.
    return QStringLiteral("Таблица %1 повреждена").arg(fileName(t->name)) + QStringLiteral(". ") +
           findings.last() + QStringLiteral(". ");
}

// The holder cleanup runs outside any try, so its failure throws to the caller instead of being
// logged. The later steps log failures and set abnormal.
QStringList CheckIntegrity(const QSqlDatabase& db, bool* abnormalOut)
{
    QStringList log;
    bool abnormal = false;
    // Passes whose holder no longer exists lose their holder.
    Sql::exec(db, QStringLiteral("UPDATE CARDS SET STAFF = NULL WHERE STAFF IS NOT NULL AND NOT "
                                 "EXISTS (SELECT STAFF_ID FROM STAFF WHERE STAFF.STAFF_ID = "
                                 "CARDS.STAFF)"));

    QList<qlonglong> devices;
    {
        // UNION removes devices that appear in both CARD_LIST and STAFF_LIST.
        QSqlQuery q = Sql::exec(
            db, QStringLiteral(
                    "SELECT DEVICE FROM CARD_LIST WHERE NOT EXISTS (SELECT DEVICE_ID FROM DEVICES "
                    "WHERE DEVICES.DEVICE_ID = CARD_LIST.DEVICE) UNION SELECT DEVICE FROM "
                    "STAFF_LIST WHERE NOT EXISTS (SELECT DEVICE_ID FROM DEVICES WHERE "
                    "DEVICES.DEVICE_ID = STAFF_LIST.DEVICE) ORDER BY 1"));
        while (Sql::next(q))
            devices << q.value(0).toLongLong();
    }
    if (devices.isEmpty()) {
        log << QStringLiteral("Список устройств - нет нарушений целостности");
    } else {
        log << QStringLiteral("Обнаружены ссылки на несуществующие устройства");
        try {
            // All deletions share one transaction; a failure logs the error, sets abnormal and
            // moves on to the counter step.
            SqlTransaction tx(db);
            for (qlonglong device : std::as_const(devices)) {
                Sql::exec(db, QStringLiteral("DELETE FROM CARD_LIST WHERE DEVICE = ?"), {device});
                Sql::exec(db, QStringLiteral("DELETE FROM STAFF_LIST WHERE DEVICE = ?"), {device});
            }
            tx.commit();
            log << QString::fromUtf8(kIndent) + QStringLiteral("УСПЕШНО УДАЛЕНЫ");
        } catch (const DbError&) {
            log << QString::fromUtf8(kIndent) + QStringLiteral("ОШИБКА ПРИ УДАЛЕНИИ");
            abnormal = true;
        }
    }

    try {
        // One statement finds the highest identifier and raises the counter to it, so that
        // another workstation issuing an identifier meanwhile is never undone.
        const QString highest = QString::fromLatin1(kHighestIdentifier);
        // Only the counter row LIST = 4, EL = 2 (Lists::kCounterKind and kProductCounterEl)
        // changes. Example: BASE 120 with highest 150 becomes 150, and the row count of 1 logs the
        // repair; BASE 200 is left alone, and "no violations" is logged.
        QSqlQuery q = Sql::exec(db, QStringLiteral("UPDATE LIST_EL SET BASE = ") + highest +
                                        QStringLiteral(" WHERE LIST = 4 AND EL = 2 AND (BASE IS "
                                                       "NULL OR BASE < ") +
                                        highest + QStringLiteral(")"));
        if (q.numRowsAffected() > 0) {
            log << QString()
                << QStringLiteral("Нарушена связь между таблицами - неверный "
                                  "глобальный идентификатор:")
                << QString::fromUtf8(kIndent) +
                       QStringLiteral("ЦЕЛОСТНОСТНОСТЬ СВЯЗЕЙ ВОССТАНОВЛЕНА");
        } else {
            log << QStringLiteral("Внутренние связи между таблицами - нет нарушений");
        }
    } catch (const DbError&) {
        log << QString::fromUtf8(kIndent) + QStringLiteral("ОШИБКА ПРИ ВООСТАНОВЛЕНИИ СВЯЗЕЙ");
        abnormal = true;
    }
    // The recommendation lines are added only when a logged step failed.
    if (abnormal)
        log << QString() << QStringLiteral("Ненормальное завершение проверки")
            << QStringLiteral("Рекомендуем восстановить резервную копию");
    // abnormalOut may be null when the caller needs only the log.
    if (abnormalOut)
        *abnormalOut = abnormal;
    return log;
}

int ClearJournal(const QSqlDatabase& db, const QDate& before, bool administrator)
{
    // Both checks run before any SQL, so a refusal changes nothing.
    if (!administrator)
        throw DbError(DbErrorKind::AccessDenied, QStringLiteral("Доступ закрыт"));
    if (!before.isValid())
        throw DbError(DbErrorKind::General, QStringLiteral("Неверная дата"));
    SqlTransaction tx(db);
    // The comparison is strict: events dated exactly `before` are kept.
    QSqlQuery q = Sql::exec(db, QStringLiteral("DELETE FROM EVENTS WHERE EV_DATE < ?"), {before});
    const int deleted = q.numRowsAffected();
    tx.commit();
    return deleted;
}

QDate DefaultJournalClearDate(const QDate& today)
{
    // Example: on the 5th of a month, 30 days back falls in the previous month, and that month's
    // first day is returned; on the 31st of a 31-day month, it is the 1st of the same month.
    const QDate d = today.addDays(-30);
    return QDate(d.year(), d.month(), 1);
}
