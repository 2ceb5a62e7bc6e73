#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <memory>

#include "database/schema.h"
#include "database/sqlstatement.h"

// What happened to a pass or a right.
enum class AuditAction : int {
    PassIssued = 1,
    PassWithdrawn = 2,
    PassDeleted = 3,
    RightGranted = 4,
    RightChanged = 5,
    RightRemoved = 6,
    // An administrator's command from the command line (password reset, journal clearing,
    // restore, deletions): NEW_VALUE says what was done.
    Command = 7,
};

// One line of the trail as the viewer and acsctl show it.
struct AuditEntry
{
    qint64 id = 0;
    QDate date;
    QTime time;
    QString operatorName;
    AuditAction action = AuditAction::RightChanged;
    int staff = 0, device = 0, card = 0;
    QString staffName, deviceName;
    QString before, after; // readable: a right's category and schedule, a pass's pair and dates
};

// The audit trail of passes and rights (table ACSAUDIT, added in place). Every entry is written
// on the caller's connection, so it lands in the same transaction as the change it records.
class AuditTrail
{
public:
    // Makes sure the table exists on this database (created when missing; see knownTable).
    explicit AuditTrail(const QSqlDatabase& db);

    static const TableDef& table();
    // Asks the catalogue and creates the table and its index when missing; safe to call again.
    // Found or created outside a transaction, the table is remembered for this connection and
    // database. The start-up upgrade calls this, so a database replaced in place is asked again.
    static void ensureTable(const QSqlDatabase& db);
    // ensureTable, skipped while the table is remembered: every writer of an entry calls this.
    // A table made inside a caller's transaction is not remembered, since that transaction may
    // still be rolled back.
    static void ensureTableOnce(const QSqlDatabase& db);
    // Whether the table is remembered for this connection and database.
    static bool knownTable(const QSqlDatabase& db);

    // The operator named in new entries: the console's logged-in operator, else the name a tool
    // set, else the program's name.
    static QString currentOperator();
    static void setToolOperator(const QString& name);

    // A right of (device, staff): before and after as category and schedule; a null QVariant
    // for the missing side (grant: no before; removal: no after).
    void right(AuditAction action, int device, int staff, const QVariant& oldAccs,
               const QVariant& oldZone, const QVariant& newAccs, const QVariant& newZone,
               const QString& who = {});
    // A pass: before and after as text.
    void pass(AuditAction action, int card, int staff, const QString& before, const QString& after,
              const QString& who = {});

    // An administrator's command: what was done, in a line (cut to the column).
    void command(const QString& what, const QString& who = {});

    // Entries of the days from..to (either may be invalid: open), oldest first.
    QList<AuditEntry> entries(const QDate& from, const QDate& to) const;

    static QString actionText(AuditAction action);
    // "Разрешен, гр. 3" style text of a right's category and schedule.
    static QString rightText(const QVariant& accs, const QVariant& zone);
    // "1/12345 01.01.2026-31.12.2026" style text of a pass.
    static QString passText(int series, int number, const QDate& from, const QDate& to);

    // The fixed columns of a set-based insert: "INSERT INTO ACSAUDIT (...) SELECT ?, ?, ?, ?,"
    // followed by the caller's select of STAFF, DEVICE, OLD_ACCS, OLD_ZONE, NEW_ACCS, NEW_ZONE;
    // bind values(action) first.
    static QString insertSelectHead();
    // The insert of one right's entry by values: headValues(action) followed by STAFF, DEVICE,
    // OLD_ACCS, OLD_ZONE, NEW_ACCS, NEW_ZONE.
    static QString insertValuesSql();
    static QVariantList headValues(AuditAction action, const QString& who = {});
    // "INSERT INTO ACSAUDIT (...)" without values, for bulk writes (BulkInsert): a right's entry
    // takes headValues then STAFF, DEVICE, OLD_ACCS, OLD_ZONE, NEW_ACCS, NEW_ZONE (10 values); a
    // pass's entry headValues then STAFF, CARD, OLD_VALUE, NEW_VALUE (8 values).
    static QString rightColumnsSql();
    static QString passColumnsSql();

private:
    QSqlDatabase m_db;
    std::unique_ptr<SqlStatement> m_passInsert; // prepared on the first pass entry
};
