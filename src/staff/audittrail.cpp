/*
 * Writes the change journal of passes, rights and administrator commands into ACSAUDIT and reads
 * it back for display. The table definition is built once, and constructing an AuditTrail ensures
 * the table exists. Each row starts with the four headValues (date, time, operator, action)
 * followed by columns specific to the action. The SQL fragments list those four first, so bulk
 * callers can bind them ahead of their own values. entries joins STAFF and DEVICES and turns
 * numeric right values into text through rightText.
 */
#include "staff/audittrail.h"

#include <QCoreApplication>
#include <QSqlQuery>

#include "app/startupstate.h"
#include "database/dbengine.h"
#include "database/schema.h"
#include "database/sqldialect.h"
#include "database/sqlexec.h"

namespace {

// Set by setToolOperator; currentOperator falls back to it only when StartupState has no operator
// name.
QString& toolOperator()
{
    static QString name;
    return name;
}

TableDef makeTable()
{
    TableDef t;
    t.name = QStringLiteral("ACSAUDIT");
    t.description = QStringLiteral("Журнал изменений пропусков и прав");
    const QList<QPair<const char*, FieldType>> fields = {
        {"ID", FieldType::AutoInc},       {"AUDIT_DATE", FieldType::Date},
        {"AUDIT_TIME", FieldType::Time},  {"OPERATOR", FieldType::String},
        {"ACTION", FieldType::Integer},   {"STAFF", FieldType::Integer},
        {"DEVICE", FieldType::Integer},   {"CARD", FieldType::Integer},
        {"OLD_ACCS", FieldType::Integer}, {"OLD_ZONE", FieldType::Integer},
        {"NEW_ACCS", FieldType::Integer}, {"NEW_ZONE", FieldType::Integer},
        {"OLD_VALUE", FieldType::String}, {"NEW_VALUE", FieldType::String},
    };
    // String columns get size 100 and the others 0; command truncates NEW_VALUE to that size.
    for (const auto& [name, type] : fields)
        t.fields << FieldDef{QLatin1String(name), type, type == FieldType::String ? 100 : 0};
    t.indexes << IndexDef{QString(), {QStringLiteral("ID")}, true, true, false};
    t.indexes << IndexDef{QStringLiteral("WHEN"),
                          {QStringLiteral("AUDIT_DATE"), QStringLiteral("AUDIT_TIME")},
                          false,
                          false,
                          false};
    return t;
}

// ACCS values other than 0, 1 and 2 show as their number.
QString categoryName(int accs)
{
    switch (accs) {
    case 0:
        return QStringLiteral("Разрешен");
    case 1:
        return QStringLiteral("Запрещен");
    case 2:
        return QStringLiteral("Охрана");
    default:
        return QString::number(accs);
    }
}

} // namespace

AuditTrail::AuditTrail(const QSqlDatabase& db) : m_db(db)
{
    // ensureTableOnce consults the schema's record of known tables first, so repeated construction
    // does not recreate the table.
    ensureTableOnce(m_db);
}

const TableDef& AuditTrail::table()
{
    // Built on the first call and shared by every later one.
    static const TableDef t = makeTable();
    return t;
}

bool AuditTrail::knownTable(const QSqlDatabase& db)
{
    return Schema::extraTableKnown(db, table().name);
}

void AuditTrail::ensureTableOnce(const QSqlDatabase& db)
{
    if (!knownTable(db))
        ensureTable(db);
}

void AuditTrail::ensureTable(const QSqlDatabase& db)
{
    // Only what a committed transaction holds may be remembered.
    Schema::rememberExtraTable(db, table().name, Schema::ensureExtraTable(db, table()));
}

QString AuditTrail::currentOperator()
{
    // The name is taken from StartupState first, then the tool operator, then the application
    // name.
    const QString op = StartupState::instance().OperatorName;
    if (!op.isEmpty())
        return op;
    if (!toolOperator().isEmpty())
        return toolOperator();
    return QCoreApplication::applicationName();
}

void AuditTrail::setToolOperator(const QString& name)
{
    toolOperator() = name;
}

QString AuditTrail::rightColumnsSql()
{
    return QStringLiteral("INSERT INTO ACSAUDIT (AUDIT_DATE, AUDIT_TIME, OPERATOR, ACTION, STAFF, "
                          "DEVICE, OLD_ACCS, OLD_ZONE, NEW_ACCS, NEW_ZONE)");
}

QString AuditTrail::passColumnsSql()
{
    return QStringLiteral("INSERT INTO ACSAUDIT (AUDIT_DATE, AUDIT_TIME, OPERATOR, ACTION, STAFF, "
                          "CARD, OLD_VALUE, NEW_VALUE)");
}

QString AuditTrail::insertSelectHead()
{
    return rightColumnsSql() + QStringLiteral(" SELECT ?, ?, ?, ?, ");
}

QString AuditTrail::insertValuesSql()
{
    return rightColumnsSql() + QStringLiteral(" VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
}

QVariantList AuditTrail::headValues(AuditAction action, const QString& who)
{
    const QDateTime now = QDateTime::currentDateTime();
    // An empty who falls back to currentOperator. The four values match the first four columns of
    // both rightColumnsSql and passColumnsSql.
    return {now.date(), now.time(), who.isEmpty() ? currentOperator() : who, int(action)};
}

void AuditTrail::right(AuditAction action, int device, int staff, const QVariant& oldAccs,
                       const QVariant& oldZone, const QVariant& newAccs, const QVariant& newZone,
                       const QString& who)
{
    QVariantList v = headValues(action, who);
    // Callers pass null QVariants for a side that does not exist, such as the old side of a grant.
    v << staff << device << oldAccs << oldZone << newAccs << newZone;
    Sql::exec(m_db, insertValuesSql(), v);
}

void AuditTrail::pass(AuditAction action, int card, int staff, const QString& before,
                      const QString& after, const QString& who)
{
    QVariantList v = headValues(action, who);
    // A staff of 0 or below is stored as NULL. The statement is prepared on the first pass call
    // and reused for later ones.
    v << (staff > 0 ? QVariant(staff) : QVariant()) << card << before << after;
    if (!m_passInsert)
        m_passInsert = std::make_unique<SqlStatement>(
            m_db, passColumnsSql() + QStringLiteral(" VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    m_passInsert->run(v);
}

QList<AuditEntry> AuditTrail::entries(const QDate& from, const QDate& to) const
{
    QString sql = QStringLiteral(
        "SELECT A.ID, A.AUDIT_DATE, A.AUDIT_TIME, A.OPERATOR, A.ACTION, A.STAFF, A.DEVICE, "
        "A.CARD, A.OLD_ACCS, A.OLD_ZONE, A.NEW_ACCS, A.NEW_ZONE, A.OLD_VALUE, A.NEW_VALUE, "
        "S.LAST_NAME, S.FIRST_NAME, S.PATRONOMIC, D.NAME FROM ACSAUDIT A "
        "LEFT JOIN STAFF S ON (S.STAFF_ID = A.STAFF) "
        "LEFT JOIN DEVICES D ON (D.DEVICE_ID = A.DEVICE) WHERE 1 = 1");
    QVariantList params;
    // An invalid bound leaves that side open; with both invalid the whole journal is returned.
    if (from.isValid()) {
        sql += QStringLiteral(" AND A.AUDIT_DATE >= ?");
        params << from;
    }
    if (to.isValid()) {
        sql += QStringLiteral(" AND A.AUDIT_DATE <= ?");
        params << to;
    }
    // ID breaks ties, so entries written within the same second keep their insertion order.
    sql += QStringLiteral(" ORDER BY A.AUDIT_DATE, A.AUDIT_TIME, A.ID");
    QList<AuditEntry> out;
    QSqlQuery q = Sql::exec(m_db, sql, params);
    while (Sql::next(q)) {
        AuditEntry e;
        e.id = q.value(0).toLongLong();
        e.date = q.value(1).toDate();
        e.time = q.value(2).toTime();
        e.operatorName = q.value(3).toString();
        e.action = AuditAction(q.value(4).toInt());
        e.staff = q.value(5).toInt();
        e.device = q.value(6).toInt();
        e.card = q.value(7).toInt();
        // Right actions keep category and zone in numeric columns, rendered here; other actions
        // already store text.
        const bool isRight = e.action == AuditAction::RightGranted ||
                             e.action == AuditAction::RightChanged ||
                             e.action == AuditAction::RightRemoved;
        if (isRight) {
            e.before = rightText(q.value(8), q.value(9));
            e.after = rightText(q.value(10), q.value(11));
        } else {
            e.before = q.value(12).toString();
            e.after = q.value(13).toString();
        }
        QStringList name;
        // Columns 14 to 16 are the name parts; blank parts are dropped so no double spaces appear.
        for (int i = 14; i <= 16; ++i)
            if (!q.value(i).toString().trimmed().isEmpty())
                name << q.value(i).toString().trimmed();
        e.staffName = name.join(QLatin1Char(' '));
        e.deviceName = q.value(17).toString();
        out << e;
    }
    return out;
}

QString AuditTrail::actionText(AuditAction action)
{
    switch (action) {
    case AuditAction::PassIssued:
        return QStringLiteral("Выдача пропуска");
    case AuditAction::PassWithdrawn:
        return QStringLiteral("Изъятие пропуска");
    case AuditAction::PassDeleted:
        return QStringLiteral("Удаление пропуска");
    case AuditAction::RightGranted:
        return QStringLiteral("Предоставление права");
    case AuditAction::RightChanged:
        return QStringLiteral("Изменение права");
    case AuditAction::RightRemoved:
        return QStringLiteral("Удаление права");
    case AuditAction::Command:
        return QStringLiteral("Команда администратора");
    }
    // Reached only for action values outside the listed enumerators.
    return QStringLiteral("????");
}

QString AuditTrail::rightText(const QVariant& accs, const QVariant& zone)
{
    // A NULL category means the right is missing on that side and gives empty text. Zone 0 is
    // omitted, so accs 2 with zone 3 gives "Охрана, гр. 3".
    if (accs.isNull())
        return QString();
    QString text = categoryName(accs.toInt());
    if (!zone.isNull() && zone.toInt() != 0)
        text += QStringLiteral(", гр. %1").arg(zone.toInt());
    return text;
}

QString AuditTrail::passText(int series, int number, const QDate& from, const QDate& to)
{
    // Built by hand: a bulk import writes one per pass, and the date formatter is slow.
    const auto day = [](const QDate& d) {
        if (!d.isValid())
            return QString();
        // t starts as ten dots so positions 2 and 5 keep the separators. put writes digits from
        // the right, zero-padding, so day 5 becomes "05".
        QString t(10, QLatin1Char('.'));
        const auto put = [&t](int at, int value, int width) {
            for (int i = at + width - 1; i >= at; --i, value /= 10)
                t[i] = QLatin1Char(char('0' + value % 10));
        };
        put(0, d.day(), 2);
        put(3, d.month(), 2);
        put(6, d.year(), 4);
        return t;
    };
    QString text = QString::number(series) + QLatin1Char('/') + QString::number(number);
    // Dates are appended only when at least one is valid, and an invalid side stays empty. Series
    // 12 and number 345 without dates give "12/345".
    if (from.isValid() || to.isValid())
        text += QLatin1Char(' ') + day(from) + QLatin1Char('-') + day(to);
    return text;
}

void AuditTrail::command(const QString& what, const QString& who)
{
    // NEW_VALUE is defined in makeTable with size 100, so longer command texts are cut to 100
    // characters.
    const int size = table().field(QStringLiteral("NEW_VALUE"))->size;
    Sql::exec(m_db,
              QStringLiteral("INSERT INTO ACSAUDIT (AUDIT_DATE, AUDIT_TIME, OPERATOR, ACTION, "
                             "NEW_VALUE) VALUES (?, ?, ?, ?, ?)"),
              headValues(AuditAction::Command, who) << what.left(size));
}
