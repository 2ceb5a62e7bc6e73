/*
 * Keeps access templates as items under the RIGHT_SHABLON list head: an item row in LIST_EL, a
 * CHEM_EL link from the head to it, and RSHABLON rows of controller, category and zone copied from
 * one person's STAFF_LIST. create throws when the head is missing, so EnsureAccessTemplateStore
 * has to have run first; templates, content and remove all work from the item's GLOBAL. apply
 * writes a template's rows onto many people's STAFF_LIST through prepared statements sized to a
 * group of ids and falls back to one person at a time. staff supplies the names its report shows.
 */
#include "configuration/accesstemplates.h"

#include <QSqlQuery>
#include <memory>

#include "configuration/zonestore.h"
#include "database/changenotifier.h"
#include "database/dbengine.h"
#include "database/dberror.h"
#include "database/lists.h"
#include "database/schema.h"
#include "database/sqldialect.h"
#include "database/sqlexec.h"
#include "database/sqlstatement.h"

namespace {
// Code of the list head; every template item is linked under it through CHEM_EL.
const QString HeadCode = QStringLiteral("RIGHT_SHABLON");
// Table of template contents, one row per controller, tied to the template item by SHABLON_ID.
const QString TemplateTable = QStringLiteral("RSHABLON");
} // namespace

// One line "name: message" per failure, in report order; empty when nothing failed.
QString AccessTemplates::ApplyReport::protocol() const
{
    QStringList lines;
    for (const ApplyFailure& f : failures)
        lines << QStringLiteral("%1: %2").arg(f.name, f.message);
    return lines.join(QLatin1Char('\n'));
}

// The head and the table are each made only when not found, both in one transaction, so a second
// call changes nothing.
bool AccessTemplates::EnsureAccessTemplateStore(const QSqlDatabase& db)
{
    SqlTransaction tx(db);
    // Looked at and written under the list's lock: two workstations setting up at once on a
    // server would otherwise both add the head.
    DbEngine::dialect(db).lockTable(db, QStringLiteral("LIST_EL"));
    Lists lists(db);
    if (!lists.headByCode(HeadCode)) {
        Sql::exec(db,
                  QStringLiteral("INSERT INTO LIST_EL (GLOBAL, LIST, EL, BASE, CODE, NAME) "
                                 "VALUES (?, ?, ?, ?, ?, ?)"),
                  {lists.NextGlobal(), Lists::kListKind, 0, 1, HeadCode,
                   QStringLiteral("ШАБЛОНЫ ПРАВ ДОСТУПА")});
    }
    SqlDialect& dialect = DbEngine::dialect(db);
    bool present = false;
    // Compared without regard to case, so a catalogue that reports the name in lower case still
    // counts as present.
    for (const QString& t : dialect.tableNames(db))
        present = present || t.compare(TemplateTable, Qt::CaseInsensitive) == 0;
    if (!present) {
        // The table and each of its indexes are made from the Schema definition.
        const TableDef* def = Schema::table(TemplateTable);
        Sql::exec(db, dialect.createTableSql(*def));
        for (const IndexDef& index : def->indexes)
            Sql::exec(db, dialect.createIndexSql(*def, index));
    }
    tx.commit();
    return true;
}

// One Right per STAFF_LIST row of the person whose controller is still in DEVICES, sorted by
// controller name, then id; accsName is the name of the ACCESS_TYPE item whose EL equals the row's
// ACCS, empty when there is none.
QList<AccessTemplates::Right> AccessTemplates::rightsOf(int staffId) const
{
    QList<Right> out;
    QSqlQuery q = Sql::exec(
        m_db,
        QStringLiteral(
            "SELECT s.DEVICE, d.NAME, s.ACCS, s.ZONENO, "
            "(SELECT i.NAME FROM LIST_EL h JOIN CHEM_EL c ON c.PARENT = h.GLOBAL "
            "JOIN LIST_EL i ON i.GLOBAL = c.OBJ WHERE h.CODE = ? AND h.LIST = ? AND i.EL = s.ACCS) "
            "FROM STAFF_LIST s JOIN DEVICES d ON d.DEVICE_ID = s.DEVICE WHERE s.STAFF = ? "
            "ORDER BY d.NAME, s.DEVICE"),
        {QStringLiteral("ACCESS_TYPE"), Lists::kListKind, staffId});
    while (Sql::next(q))
        out.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toInt(),
                    q.value(4).toString(), q.value(3).toInt()});
    return out;
}

QString AccessTemplates::fullName(int staffId) const
{
    QSqlQuery q = Sql::exec(m_db,
                            QStringLiteral("SELECT LAST_NAME, FIRST_NAME, PATRONOMIC FROM STAFF "
                                           "WHERE STAFF_ID = ?"),
                            {staffId});
    // An unknown id gives an empty string.
    if (!Sql::next(q))
        return QString();
    QStringList parts;
    // Blank parts are skipped, so a person with only last and first names gives two words joined
    // by one blank, never a double blank.
    for (int i = 0; i < 3; ++i)
        if (const QString p = q.value(i).toString().trimmed(); !p.isEmpty())
            parts << p;
    return parts.join(QLatin1Char(' '));
}

QString AccessTemplates::defaultName(const QString& fullName)
{
    return QStringLiteral("Шаблон доступа \"%1\"").arg(fullName);
}

std::optional<int> AccessTemplates::headGlobal() const
{
    if (const std::optional<ListItem> head = Lists(m_db).headByCode(HeadCode))
        return head->global;
    return std::nullopt;
}

// Items linked under the head, in EL order, then GLOBAL; empty when the head is missing.
QList<AccessTemplates::Template> AccessTemplates::templates() const
{
    QList<Template> out;
    const std::optional<int> head = headGlobal();
    if (!head)
        return out;
    QSqlQuery q = Sql::exec(m_db,
                            QStringLiteral("SELECT i.GLOBAL, i.NAME FROM CHEM_EL c JOIN LIST_EL i "
                                           "ON i.GLOBAL = c.OBJ WHERE c.PARENT = ? "
                                           "ORDER BY i.EL, i.GLOBAL"),
                            {*head});
    while (Sql::next(q))
        out.append({q.value(0).toInt(), q.value(1).toString()});
    return out;
}

// On success the new item's GLOBAL is written to *global when a pointer is given.
AccessTemplates::CreateResult AccessTemplates::create(const QString& name, int staffId, int* global)
{
    const QString n = name.trimmed();
    if (n.isEmpty())
        throw ConfigurationError(QStringLiteral("Введите название шаблона доступа"));
    // The 50 characters are counted after trimming.
    if (n.size() > 50)
        throw ConfigurationError(QStringLiteral("Название шаблона длиннее 50 символов"));
    // Everything is looked up before anything is written.
    const std::optional<int> head = headGlobal();
    if (!head)
        throw ConfigurationError(QStringLiteral("Не найден глобальный код шаблона"));
    // rightsOf counts only rights on controllers still in DEVICES, the same filter the copy below
    // uses, so the check matches what gets copied.
    if (rightsOf(staffId).isEmpty())
        throw ConfigurationError(
            QStringLiteral("Сотрудник не имеет прав доступа ни к одному устройству"));

    SqlTransaction tx(m_db);
    // The name check and the write under the list's lock: another workstation creating a
    // template of the same name at once waits and then sees it.
    DbEngine::dialect(m_db).lockTable(m_db, QStringLiteral("LIST_EL"));
    // Read under the lock; the comparison is exact, so names that differ only in case are both
    // allowed.
    const QList<Template> existing = templates();
    for (const Template& t : existing)
        if (t.name == n)
            return CreateResult::Duplicate;
    const int id = Lists(m_db).NextGlobal();
    Sql::exec(m_db,
              QStringLiteral("INSERT INTO LIST_EL (GLOBAL, LIST, EL, NAME) VALUES (?, ?, ?, ?)"),
              {id, Lists::kItemKind, int(existing.size()), n});
    // The bound id is cast to INTEGER so the selected column has a definite type.
    Sql::exec(m_db,
              QStringLiteral("INSERT INTO RSHABLON (SHABLON_ID, DEVICE, ACCS, ZONENO) "
                             "SELECT CAST(? AS INTEGER), s.DEVICE, s.ACCS, s.ZONENO FROM "
                             "STAFF_LIST s WHERE s.STAFF = ? AND EXISTS (SELECT 1 FROM DEVICES d "
                             "WHERE d.DEVICE_ID = s.DEVICE)"),
              {id, staffId});
    Sql::exec(m_db, QStringLiteral("INSERT INTO CHEM_EL (PARENT, OBJ) VALUES (?, ?)"), {*head, id});
    tx.commit();
    if (global)
        *global = id;
    return CreateResult::Created;
}

// The link, the item and the content go in one transaction; an unknown id deletes nothing.
void AccessTemplates::remove(int templateGlobal)
{
    SqlTransaction tx(m_db);
    Sql::exec(m_db, QStringLiteral("DELETE FROM CHEM_EL WHERE OBJ = ?"), {templateGlobal});
    Sql::exec(m_db, QStringLiteral("DELETE FROM LIST_EL WHERE GLOBAL = ?"), {templateGlobal});
    Sql::exec(m_db, QStringLiteral("DELETE FROM RSHABLON WHERE SHABLON_ID = ?"), {templateGlobal});
    tx.commit();
}

// The inner join drops rows for controllers gone from DEVICES; the LEFT JOIN leaves zoneName empty
// when that controller has no TZONE row with that zone number.
QList<AccessTemplates::ContentRow> AccessTemplates::content(int templateGlobal) const
{
    QList<ContentRow> out;
    QSqlQuery q = Sql::exec(
        m_db,
        QStringLiteral("SELECT r.DEVICE, d.NAME, z.NAME, r.ACCS FROM RSHABLON r "
                       "JOIN DEVICES d ON d.DEVICE_ID = r.DEVICE "
                       "LEFT JOIN TZONE z ON z.DEVICE_ID = r.DEVICE AND z.ZONENO = r.ZONENO "
                       "WHERE r.SHABLON_ID = ? ORDER BY d.NAME, r.DEVICE"),
        {templateGlobal});
    while (Sql::next(q))
        out.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(),
                    accsText(q.value(3))});
    return out;
}

QList<AccessTemplates::StaffRow> AccessTemplates::staff(const QList<int>& ids) const
{
    const QString select = QStringLiteral(
        "SELECT s.STAFF_ID, s.LAST_NAME, s.FIRST_NAME, s.PATRONOMIC, o.NAME, p.NAME, c.NAME "
        "FROM STAFF s LEFT JOIN LIST_EL o ON o.GLOBAL = s.OCUPATE "
        "LEFT JOIN LIST_EL p ON p.GLOBAL = s.DEPART LEFT JOIN CHEMS c ON c.CHEM_ID = s.CHEM ");
    // Columns 1 to 3 are the name parts, joined with blanks skipped, as in fullName.
    auto rowOf = [](const QSqlQuery& q) {
        QStringList parts;
        for (int i = 1; i <= 3; ++i)
            if (const QString p = q.value(i).toString().trimmed(); !p.isEmpty())
                parts << p;
        return StaffRow{q.value(0).toInt(), parts.join(QLatin1Char(' ')), q.value(4).toString(),
                        q.value(5).toString(), q.value(6).toString()};
    };
    QList<StaffRow> out;
    // Empty ids means everyone, fetched in one query.
    if (ids.isEmpty()) {
        QSqlQuery q = Sql::exec(
            m_db, select + QStringLiteral("ORDER BY s.LAST_NAME, s.FIRST_NAME, s.STAFF_ID"));
        while (Sql::next(q))
            out << rowOf(q);
        return out;
    }
    // One prepared statement is reused per id, which keeps the caller's order; ids not in STAFF
    // are skipped, so the result can be shorter than ids.
    SqlStatement one(m_db, select + QStringLiteral("WHERE s.STAFF_ID = ?"));
    for (int id : ids) {
        QSqlQuery& q = one.run({id});
        if (Sql::next(q))
            out << rowOf(q);
    }
    return out;
}

namespace {

// The three statements of an apply for a group of people of one size, prepared once.
class ApplyStatements
{
public:
    // The IN list has one placeholder per person, so a statement fits only groups of exactly that
    // size; the parameters are the template GLOBAL followed by the ids.
    ApplyStatements(const QSqlDatabase& db, int people)
        : m_prohibit(db, QStringLiteral("UPDATE STAFF_LIST SET ACCS = 1 WHERE DEVICE IN (SELECT "
                                        "d.DEVICE_ID FROM DEVICES d WHERE d.DEVICE_ID NOT IN "
                                        "(SELECT r.DEVICE FROM RSHABLON r WHERE r.SHABLON_ID = ?)) "
                                        "AND STAFF IN (%1)")
                             .arg(marks(people))),
          m_add(db, QStringLiteral("INSERT INTO STAFF_LIST (STAFF, DEVICE, ACCS, ZONENO) "
                                   "SELECT s.STAFF_ID, r.DEVICE, r.ACCS, r.ZONENO FROM RSHABLON r "
                                   "CROSS JOIN STAFF s WHERE r.SHABLON_ID = ? AND r.DEVICE IN "
                                   "(SELECT d.DEVICE_ID FROM DEVICES d) AND s.STAFF_ID IN (%1) "
                                   "ON CONFLICT (DEVICE, STAFF) DO UPDATE SET "
                                   "ACCS = excluded.ACCS, ZONENO = excluded.ZONENO")
                        .arg(marks(people)))
    {
    }

    // Rights outside the template are prohibited (looked up by the key (DEVICE, STAFF)); those
    // on its controllers take its category and zone and the missing ones are added, in one
    // statement (controllers no longer in DEVICES are left out): each row is written once.
    void run(const QVariantList& ids, int templateGlobal)
    {
        // The prohibit touches only rows on controllers that exist in DEVICES but are not in the
        // template; the upsert then sets the template's own controllers.
        m_prohibit.run(QVariantList{templateGlobal} + ids);
        m_add.run(QVariantList{templateGlobal} + ids);
    }

private:
    // marks(3) gives "?, ?, ?"; n of 0 gives an empty list.
    static QString marks(int n)
    {
        QStringList m;
        for (int i = 0; i < n; ++i)
            m << QStringLiteral("?");
        return m.join(QStringLiteral(", "));
    }

    // Kept prepared by apply and reused for every group of the same size.
    SqlStatement m_prohibit, m_add;
};

// Every person's change stands or falls alone: a group is written in a savepoint of its own
// transaction (rolling back to it is accepted by every engine after a failed statement).
void applyGroup(const QSqlDatabase& db, ApplyStatements& statements, const QVariantList& ids,
                int templateGlobal)
{
    SqlTransaction tx(db);
    {
        // The inner SqlTransaction is the group's savepoint inside the outer transaction.
        SqlTransaction group(db);
        statements.run(ids, templateGlobal);
        group.commit();
    }
    tx.commit();
    // Runs only after the commit, so listeners never see a rolled-back change; a throw above skips
    // it.
    ChangeNotifier::notify(db, DataKind::Rights | DataKind::Passes);
}

// DbError carries its own message text; any other exception gives what() read as UTF-8.
QString failureText(const std::exception& e)
{
    if (const auto* db = dynamic_cast<const DbError*>(&e))
        return db->message();
    return QString::fromUtf8(e.what());
}

} // namespace

AccessTemplates::ApplyReport AccessTemplates::apply(int templateGlobal, const QList<int>& staffIds)
{
    // People go in groups, each group in one transaction of three set-based statements; a
    // group that fails is rolled back and its people are applied one by one, so that exactly
    // the people who fail keep their rights and are reported.
    constexpr int GroupSize = 500;
    ApplyReport report;
    // Statements are cached by group size: full for 500 ids, one for a single id, rest for the
    // last, shorter group. For example, 1203 ids give groups of 500, 500 and 203: full is prepared
    // once and used twice, rest once.
    std::unique_ptr<ApplyStatements> full, one, rest;
    for (qsizetype from = 0; from < staffIds.size(); from += GroupSize) {
        const QList<int> group = staffIds.mid(from, GroupSize);
        QVariantList ids;
        for (int id : group)
            ids << id;
        std::unique_ptr<ApplyStatements>& statements =
            group.size() == GroupSize ? full : (group.size() == 1 ? one : rest);
        try {
            // Prepared inside the try, so a failed preparation is handled like a failed group.
            if (!statements)
                statements = std::make_unique<ApplyStatements>(m_db, int(group.size()));
            applyGroup(m_db, *statements, ids, templateGlobal);
            report.applied += int(group.size());
            continue;
        } catch (const std::exception& e) {
            // A single person's failure is final and is reported; a larger group falls through to
            // the retry below.
            if (group.size() == 1) {
                report.failures.append({group.first(), QString(), failureText(e)});
                continue;
            }
        }
        if (!one)
            one = std::make_unique<ApplyStatements>(m_db, 1);
        // Each person is retried in a transaction of their own, since the whole group was rolled
        // back, so each person ends up counted once, either in applied or in failures.
        for (int id : group) {
            try {
                applyGroup(m_db, *one, {id}, templateGlobal);
                ++report.applied;
            } catch (const std::exception& e) {
                report.failures.append({id, QString(), failureText(e)});
            }
        }
    }
    // Names are looked up once for all failures; a person not in STAFF, or with a blank name,
    // keeps the id as the name.
    if (!report.failures.isEmpty()) {
        QList<int> failed;
        for (const ApplyFailure& f : std::as_const(report.failures))
            failed << f.staffId;
        const QList<StaffRow> rows = staff(failed);
        for (ApplyFailure& f : report.failures) {
            f.name = QString::number(f.staffId);
            for (const StaffRow& r : rows)
                if (r.id == f.staffId && !r.name.isEmpty())
                    f.name = r.name;
        }
    }
    return report;
}

// NULL, and any code other than 0, 1 or 2, gives an empty text.
QString AccessTemplates::accsText(const QVariant& accs)
{
    if (accs.isNull())
        return QString();
    switch (accs.toInt()) {
    case 0:
        return QStringLiteral("Разрешен");
    case 1:
        return QStringLiteral("Запрещен");
    case 2:
        return QStringLiteral("Охрана");
    default:
        return QString();
    }
}
