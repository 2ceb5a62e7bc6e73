/*
 * Gathers the rows that the printed reports lay out. Each row is a QVariantList whose positions
 * match ReportData's column constants. The file also builds the staff record cards with their
 * photos, extra fields and passes. Staff reports run one query ordered for the report and then
 * narrow it to the persons given: staffList reorders the rows to the given ids, while staffRights
 * and staffByDepartment keep the query's order. Journal reports reshape EventJournal rows; the
 * person and device reports reach them through a parsed one-term filter. Access names come from
 * the ACCESS_TYPE list, keyed by element number.
 */
#include "events/reportdata.h"

#include <QHash>
#include <QSet>
#include <algorithm>

#include "database/lists.h"
#include "database/sqlexec.h"
#include "events/eventjournal.h"
#include "staff/addfields.h"
#include "staff/stafflistquery.h"
#include "staff/staffrepository.h"

namespace {

// Keeps the rows of the persons given, in the order given; all rows when none is given.
QList<QVariantList> onlyThese(QList<QVariantList> rows, int idColumn, const QList<int>& ids)
{
    // No ids means no narrowing: every row is kept, in query order.
    if (ids.isEmpty())
        return rows;
    // Maps each id to its position. For ids [7, 3], rows with ids 3, 9 and 7 keep 3 and 7 and come
    // out as 7, 3. An id listed twice takes its last position, because insert overwrites.
    QHash<int, int> order;
    for (int i = 0; i < ids.size(); ++i)
        order.insert(ids[i], i);
    QList<QVariantList> kept;
    // Kept rows are moved out; the moved-from entries stay in rows, which is discarded on return.
    for (QVariantList& r : rows)
        if (order.contains(r.value(idColumn).toInt()))
            kept.append(std::move(r));
    // A stable sort keeps a person's several rows in the query's order.
    std::stable_sort(kept.begin(), kept.end(), [&](const QVariantList& a, const QVariantList& b) {
        return order.value(a.value(idColumn).toInt()) < order.value(b.value(idColumn).toInt());
    });
    return kept;
}

QString name()
{
    return StaffListQuery::nameSql(QStringLiteral("S"));
}

} // namespace

// Joins series and number with a bare hyphen: 12 and 345 become "12-345".
QString ReportData::passText(const QVariant& series, const QVariant& number)
{
    return series.toString() + QLatin1Char('-') + number.toString();
}

QString ReportData::eventPassText(const QVariant& series, const QVariant& number)
{
    // Both parts zero means the event carries no card and is shown as "-". Null values also
    // convert to 0 here. Any other pair is spaced, as in "12 - 345".
    if (series.toLongLong() == 0 && number.toLongLong() == 0)
        return QStringLiteral("-");
    return series.toString() + QStringLiteral(" - ") + number.toString();
}

QHash<int, QString> ReportData::accessNames() const
{
    QHash<int, QString> names;
    // Keyed by the element number stored in the ACCS columns. A code missing from the list reads
    // back as an empty text through QHash::value.
    for (const ListItem& item : Lists(m_db).itemsByCode(QStringLiteral("ACCESS_TYPE")))
        names.insert(item.el, item.name);
    return names;
}

QList<QVariantList> ReportData::staffList(const QList<int>& staffIds) const
{
    QSqlQuery q =
        Sql::exec(m_db, QStringLiteral("SELECT S.STAFF_ID, TRIM(S.TAB_NO), ") + name() +
                            QStringLiteral(", L2.NAME, L1.NAME, C.NAME FROM STAFF S "
                                           "LEFT JOIN LIST_EL L1 ON (S.OCUPATE = L1.GLOBAL) "
                                           "LEFT JOIN LIST_EL L2 ON (S.DEPART = L2.GLOBAL) "
                                           "LEFT JOIN CHEMS C ON (S.CHEM = C.CHEM_ID) "
                                           "ORDER BY S.TAB_NO, S.STAFF_ID"));
    QList<QVariantList> rows;
    // Row layout: tab number, name, department (L2), position (L1), scheme, and last the staff id.
    // The id sits just after SlChem, which is where onlyThese looks.
    while (Sql::next(q))
        rows.append({q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                     q.value(4).toString(), q.value(5).toString(), q.value(0).toInt()});
    // This narrowing also reorders the rows to the order of staffIds.
    return onlyThese(std::move(rows), SlChem + 1, staffIds);
}

QList<QVariantList> ReportData::staffRights(const QList<int>& staffIds) const
{
    // The names are loaded once before the query, not once per row.
    const QHash<int, QString> accs = accessNames();
    // The inner joins keep only persons with at least one rights row on an existing device. The
    // order is by department name (column 1), tab number, person and device.
    QSqlQuery q = Sql::exec(
        m_db, QStringLiteral("SELECT COALESCE(L2.NAME, ''), S.STAFF_ID, TRIM(S.TAB_NO), ") +
                  name() +
                  QStringLiteral(", COALESCE(L1.NAME, ''), D.NAME, SL.ACCS FROM STAFF_LIST SL "
                                 "INNER JOIN STAFF S ON (SL.STAFF = S.STAFF_ID) "
                                 "INNER JOIN DEVICES D ON (SL.DEVICE = D.DEVICE_ID) "
                                 "LEFT JOIN LIST_EL L1 ON (S.OCUPATE = L1.GLOBAL) "
                                 "LEFT JOIN LIST_EL L2 ON (S.DEPART = L2.GLOBAL) "
                                 "ORDER BY 1, S.TAB_NO, S.STAFF_ID, D.NAME"));
    QList<QVariantList> rows;
    while (Sql::next(q))
        rows.append({q.value(0).toString(), q.value(1).toInt(), q.value(2).toString(),
                     q.value(3).toString(), q.value(4).toString(), q.value(5).toString(),
                     accs.value(q.value(6).toInt())});
    // Persons outside staffIds are removed in place, so the department order of the query is kept.
    if (staffIds.isEmpty())
        return rows;
    // The staff list's narrowing keeps the report's own order.
    const QSet<int> keep(staffIds.cbegin(), staffIds.cend());
    rows.removeIf([&](const QVariantList& r) { return !keep.contains(r.value(RtStaff).toInt()); });
    return rows;
}

QList<QVariantList> ReportData::staffByDepartment(const QList<int>& staffIds) const
{
    // The left join with CARDS gives a person with n passes n rows, and a person without passes
    // one row with null card columns.
    QSqlQuery q = Sql::exec(
        m_db, QStringLiteral("SELECT COALESCE(L2.NAME, ''), TRIM(S.TAB_NO), ") + name() +
                  QStringLiteral(", COALESCE(L1.NAME, ''), C.CARD_FAM, C.CARD_NO, S.STAFF_ID "
                                 "FROM STAFF S LEFT JOIN CARDS C ON (C.STAFF = S.STAFF_ID) "
                                 "LEFT JOIN LIST_EL L1 ON (S.OCUPATE = L1.GLOBAL) "
                                 "LEFT JOIN LIST_EL L2 ON (S.DEPART = L2.GLOBAL) "
                                 "ORDER BY 1, S.TAB_NO, S.STAFF_ID, C.CARD_FAM, C.CARD_NO"));
    QList<QVariantList> rows;
    // A null card number means no pass and prints "нет"; otherwise the pass is shown as series " -
    // " number.
    while (Sql::next(q))
        rows.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                     q.value(3).toString(),
                     q.value(5).isNull()
                         ? QStringLiteral("нет")
                         : q.value(4).toString() + QStringLiteral(" - ") + q.value(5).toString(),
                     q.value(6).toInt()});
    if (staffIds.isEmpty())
        return rows;
    const QSet<int> keep(staffIds.cbegin(), staffIds.cend());
    // In this layout the staff id sits just after the DpCard column.
    rows.removeIf(
        [&](const QVariantList& r) { return !keep.contains(r.value(DpCard + 1).toInt()); });
    return rows;
}

// CARD_LIST is joined to devices and cards with inner joins, and to staff with a left join, so
// passes without a person still appear, with empty person columns. "ORDER BY 2, 7" refers to the
// department and the name expression by position.
QList<QVariantList> ReportData::access(int deviceId) const
{
    const QHash<int, QString> accs = accessNames();
    QString sql =
        QStringLiteral("SELECT D.NAME, COALESCE(L2.NAME, ''), C.CARD_FAM, C.CARD_NO, C.DATE0, "
                       "C.DATE1, ") +
        name() +
        QStringLiteral(", COALESCE(L1.NAME, ''), TRIM(S.TAB_NO), CL.ACCS FROM CARD_LIST CL "
                       "INNER JOIN DEVICES D ON (CL.DEVICE = D.DEVICE_ID) "
                       "INNER JOIN CARDS C ON (CL.CARD = C.CARD_ID) "
                       "LEFT JOIN STAFF S ON (C.STAFF = S.STAFF_ID) "
                       "LEFT JOIN LIST_EL L1 ON (S.OCUPATE = L1.GLOBAL) "
                       "LEFT JOIN LIST_EL L2 ON (S.DEPART = L2.GLOBAL) ");
    QVariantList params;
    // A device id of zero or less adds no WHERE clause and no parameter, so every device is
    // listed.
    if (deviceId > 0) {
        sql += QStringLiteral("WHERE CL.DEVICE = ? ");
        params << deviceId;
    }
    sql += QStringLiteral("ORDER BY D.NAME, D.DEVICE_ID, 2, 7, C.CARD_NO");
    QSqlQuery q = Sql::exec(m_db, sql, params);
    QList<QVariantList> rows;
    // The validity dates stay QDate values; the name, position, tab number and access name follow
    // them in that order.
    while (Sql::next(q))
        rows.append({q.value(0).toString(), q.value(1).toString(), passText(q.value(2), q.value(3)),
                     q.value(4).toDate(), q.value(5).toDate(), q.value(6).toString(),
                     q.value(7).toString(), q.value(8).toString(), accs.value(q.value(9).toInt())});
    return rows;
}

QList<QVariantList> ReportData::fieldsOf(const QList<QPair<int, QString>>& definitions,
                                         const QString& memo)
{
    // Splitting an empty memo would yield one empty line, so an empty memo gives no lines at all.
    // A trailing CR is stripped so that CRLF memos read the same as LF ones.
    QStringList lines = memo.isEmpty() ? QStringList() : memo.split(QLatin1Char('\n'));
    for (QString& l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    // The memo holds one line per definition in the order of the definitions' GLOBAL.
    QList<int> globals;
    for (const auto& d : definitions)
        globals << d.first;
    std::sort(globals.begin(), globals.end());
    QList<QVariantList> out;
    for (const auto& [global, caption] : definitions) {
        const int at = int(globals.indexOf(global));
        QString value;
        // An empty memo leaves every value empty. A non-empty memo too short for the index gives
        // "<нет записи>".
        if (!memo.isEmpty())
            value = at < lines.size() ? lines[at] : QStringLiteral("<нет записи>");
        out.append({caption, value});
    }
    return out;
}

QList<ReportData::Card> ReportData::cards(const QList<int>& staffIds) const
{
    QList<QPair<int, QString>> definitions;
    // The definitions are read once and shared by every card.
    const AddFields fields(AddFields::load(m_db));
    for (const AddFields::Definition& d : fields.definitions())
        definitions.append({d.global, d.caption});
    StaffRepository staff(m_db);
    QList<Card> out;
    // Cards follow the order of staffIds. Ids without a record are skipped, so an empty or wholly
    // unknown list gives no cards.
    for (int id : staffIds) {
        const auto record = staff.find(id);
        if (!record)
            continue;
        Card c;
        c.staffId = id;
        c.tabNo = record->tabNo.trimmed();
        c.lastName = record->lastName;
        c.firstName = record->firstName;
        c.patronymic = record->patronymic;
        c.photo = record->photo;
        // One extra query per person fetches the department, position and scheme names; without a
        // row, these stay empty.
        QSqlQuery q = Sql::exec(m_db,
                                QStringLiteral("SELECT L2.NAME, L1.NAME, C.NAME FROM STAFF S "
                                               "LEFT JOIN LIST_EL L1 ON (S.OCUPATE = L1.GLOBAL) "
                                               "LEFT JOIN LIST_EL L2 ON (S.DEPART = L2.GLOBAL) "
                                               "LEFT JOIN CHEMS C ON (S.CHEM = C.CHEM_ID) "
                                               "WHERE S.STAFF_ID = ?"),
                                {id});
        if (Sql::next(q)) {
            c.depart = q.value(0).toString();
            c.ocupate = q.value(1).toString();
            c.chem = q.value(2).toString();
        }
        c.fields = fieldsOf(definitions, record->addFields);
        QSqlQuery p = Sql::exec(m_db,
                                QStringLiteral("SELECT CARD_FAM, CARD_NO, VALID, DATE0, DATE1 "
                                               "FROM CARDS WHERE STAFF = ? ORDER BY CARD_FAM, "
                                               "CARD_NO"),
                                {id});
        while (Sql::next(p)) {
            const QDate from = p.value(3).toDate(), to = p.value(4).toDate();
            // The text appears when either date is valid. An invalid side prints as an empty text,
            // so a pass with only a start reads "dd.MM.yyyy - ".
            const QString valid =
                from.isValid() || to.isValid()
                    ? QString(from.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" - ") +
                              to.toString(QStringLiteral("dd.MM.yyyy")))
                    : QString();
            // Each pass row holds the pass text, the load state from VALID, and the validity text.
            c.passes.append(
                {passText(p.value(0), p.value(1)),
                 p.value(2).toBool() ? QStringLiteral("загружен") : QStringLiteral("не загружен"),
                 valid});
        }
        out.append(std::move(c));
    }
    return out;
}

QList<QVariantList> ReportData::journal(const QDate& from, const QDate& to,
                                        const FilterExpr& filter) const
{
    QList<QVariantList> rows;
    // Reshaped to the report's journal layout: date, time, device name, event name, person,
    // department, pass text, staff id and device id. The date and time keep their original variant
    // values for sortBy.
    for (const QVariantList& r : EventJournal(m_db).rows(from, to, filter))
        rows.append(
            {r.value(EventJournal::EvDate), r.value(EventJournal::EvTime),
             r.value(EventJournal::DName).toString(), r.value(EventJournal::Name).toString(),
             r.value(EventJournal::StaffName).toString(), r.value(EventJournal::DepName).toString(),
             eventPassText(r.value(EventJournal::FCard), r.value(EventJournal::NCard)),
             r.value(EventJournal::Staff), r.value(EventJournal::Device)});
    return rows;
}

QList<QVariantList> ReportData::personEvents(int staffId, const QDate& from, const QDate& to) const
{
    // A number is the only value: the parser checks the field against the journal's own list.
    return journal(
        from, to,
        FilterExpr::parse(QStringLiteral("(STAFF=%1)").arg(staffId), EventJournal::fields()));
}

QList<QVariantList> ReportData::deviceEvents(int deviceId, const QDate& from, const QDate& to) const
{
    // Built like personEvents: the integer fills %1 with digits only, so the text is a single
    // equality term on DEVICE.
    return journal(
        from, to,
        FilterExpr::parse(QStringLiteral("(DEVICE=%1)").arg(deviceId), EventJournal::fields()));
}

QString ReportData::staffCaption(int staffId) const
{
    // Same shape as PersonStatistics::title: "name (department)", and an empty text for an unknown
    // person.
    QSqlQuery q = Sql::exec(m_db,
                            QStringLiteral("SELECT ") + name() +
                                QStringLiteral(", COALESCE(L2.NAME, '') FROM STAFF S "
                                               "LEFT JOIN LIST_EL L2 ON (S.DEPART = L2.GLOBAL) "
                                               "WHERE S.STAFF_ID = ?"),
                            {staffId});
    if (!Sql::next(q))
        return QString();
    return q.value(0).toString() + QStringLiteral(" (") + q.value(1).toString() + QLatin1Char(')');
}

QString ReportData::deviceName(int deviceId) const
{
    // Reads the single NAME column of the device's row.
    return Sql::scalar(m_db, QStringLiteral("SELECT NAME FROM DEVICES WHERE DEVICE_ID = ?"),
                       {deviceId})
        .toString();
}
