/*
 * Converts the register to and from rows of text, and to and from CSV through CsvText. importRows
 * works in two passes inside one transaction. First it checks every row, including its pass number
 * against those already stored or accepted earlier in the input, and records each refusal with its
 * input line. Then it creates missing departments and positions, reserves ids, and writes people,
 * cards and audit entries through three bulk inserts before committing and notifying. exportRows
 * yields rows in header() column order.
 */
#include "staff/staffexchange.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QSqlQuery>

#include "common/csvtext.h"
#include "database/changenotifier.h"
#include "database/dberror.h"
#include "database/lists.h"
#include "database/schema.h"
#include "database/sqlexec.h"
#include "database/sqlstatement.h"
#include "staff/audittrail.h"
#include "staff/bulkinsert.h"
#include "staff/passrepository.h"
#include "staff/stafferror.h"
#include "staff/staffrepository.h"

namespace {

// The order matches header(); Count is the number of columns and the length every input row is
// padded to.
enum Column { Last, First, Patronymic, TabNo, Depart, Ocupate, Series, Number, From, To, Count };

// dd.mm.yyyy read by hand: the format parser costs more than the rest of a row's checks.
QDate readDate(const QString& text)
{
    const QString t = text.trimmed();
    const auto digits = [&t](int from, int count) {
        int v = 0;
        for (int i = from; i < from + count; ++i) {
            if (!t[i].isDigit())
                return -1;
            v = v * 10 + t[i].digitValue();
        }
        return v;
    };
    // The fast path takes exactly ten characters with dots at positions 2 and 5, and each part
    // must be all digits. A non-digit or an impossible day gives an invalid QDate without trying
    // the fallback.
    if (t.size() == 10 && t[2] == QLatin1Char('.') && t[5] == QLatin1Char('.')) {
        const int d = digits(0, 2), m = digits(3, 2), y = digits(6, 4);
        return d < 0 || m < 0 || y < 0 ? QDate() : QDate(y, m, d);
    }
    // Any other shape is tried as dd.MM.yyyy and then as ISO; text that neither reads gives an
    // invalid date.
    QDate d = QDate::fromString(t, QStringLiteral("dd.MM.yyyy"));
    if (!d.isValid())
        d = QDate::fromString(t, Qt::ISODate);
    return d;
}

// The elements of one list by name (without case), created when missing.
class ListByName
{
public:
    // Loads the list once, keyed by trimmed upper-cased name, and notes the highest element number
    // for new items.
    ListByName(const QSqlDatabase& db, const QString& code) : m_db(db)
    {
        Lists lists(db);
        const auto head = lists.headByCode(code);
        if (!head)
            throw StaffError(QStringLiteral("Не найден список ") + code);
        m_head = head->global;
        for (const ListItem& i : lists.itemsByCode(code)) {
            m_byName.insert(i.name.trimmed().toUpper(), i.global);
            m_lastEl = std::max(m_lastEl, i.el);
        }
    }
    int globalOf(const QString& name)
    {
        const QString key = name.trimmed().toUpper();
        const auto it = m_byName.constFind(key);
        if (it != m_byName.constEnd())
            return *it;
        // A new item gets the element number one above the highest seen and is cached. A
        // department named twice in the file, even in different case, is therefore created once.
        const int g =
            Lists(m_db).addItem(m_head, ++m_lastEl, QVariant(), name.trimmed(), QVariant());
        m_byName.insert(key, g);
        return g;
    }

private:
    QSqlDatabase m_db;
    int m_head = 0;
    int m_lastEl = 0;
    QHash<QString, int> m_byName;
};

// A value longer than its column refuses the row on both engines (one of them would cut it,
// the other refuse the whole import).
void checkSizes(const QStringList& r)
{
    // The limits come from the schema. Department and position are checked against LIST_EL.NAME
    // because they are stored as list elements.
    static const struct
    {
        Column column;
        const char* table;
        const char* field;
    } sized[] = {{Last, "STAFF", "LAST_NAME"},  {First, "STAFF", "FIRST_NAME"},
                 {Patronymic, "STAFF", "PATRONOMIC"}, {TabNo, "STAFF", "TAB_NO"},
                 {Depart, "LIST_EL", "NAME"},   {Ocupate, "LIST_EL", "NAME"}};
    for (const auto& s : sized) {
        const FieldDef* f = Schema::table(QLatin1String(s.table))->field(QLatin1String(s.field));
        // The trimmed length is compared because trimmed values are what get written.
        if (r[s.column].trimmed().size() > f->size)
            throw StaffError(QStringLiteral("поле \"%1\" длиннее %2 знаков")
                                 .arg(StaffExchange::header().at(s.column))
                                 .arg(f->size));
    }
}

} // namespace

QStringList StaffExchange::header()
{
    return {QStringLiteral("Фамилия"),       QStringLiteral("Имя"),
            QStringLiteral("Отчество"),      QStringLiteral("Таб №"),
            QStringLiteral("Подразделение"), QStringLiteral("Должность"),
            QStringLiteral("Серия"),         QStringLiteral("Пропуск №"),
            QStringLiteral("Выдан"),         QStringLiteral("Действителен")};
}

StaffExchange::ImportResult StaffExchange::importRows(const QList<QStringList>& rows, int firstLine)
{
    ImportResult result;
    SqlTransaction tx(m_db);
    // The lowest CHEM_ID becomes every imported person's scheme; without any scheme the whole
    // import is refused before a row is read.
    const QVariant chem = Sql::scalar(m_db, QStringLiteral("SELECT MIN(CHEM_ID) FROM CHEMS"));
    if (chem.isNull())
        throw StaffError(QStringLiteral("Не заполнен справочник Схем учета"));

    // Every row is checked before anything is written, so a refused row needs no savepoint and
    // the accepted ones go out as one bulk write.
    const auto pairKey = [](int number, int series) { return (qint64(series) << 32) | number; };
    QSet<qint64> pairs;
    // Loading every stored pair lets one set catch duplicates both against the database and within
    // the file.
    QSqlQuery existing = Sql::exec(m_db, QStringLiteral("SELECT CARD_NO, CARD_FAM FROM CARDS"));
    while (Sql::next(existing))
        pairs.insert(pairKey(existing.value(0).toInt(), existing.value(1).toInt()));
    struct Accepted
    {
        QStringList row;
        bool hasPass = false;
        NewPass pass;
    };
    QList<Accepted> accepted;
    int passCount = 0;
    for (int i = 0; i < rows.size(); ++i) {
        Accepted a{rows[i]};
        // A short row is padded with empty cells so every column index below is valid.
        while (a.row.size() < Count)
            a.row << QString();
        const QStringList& r = a.row;
        try {
            if (r[Depart].trimmed().isEmpty() || r[Ocupate].trimmed().isEmpty())
                throw StaffError(QStringLiteral("не указаны подразделение или должность"));
            // A row has a pass when either the series or the number is filled.
            a.hasPass = !r[Series].trimmed().isEmpty() || !r[Number].trimmed().isEmpty();
            if (a.hasPass) {
                const QDate from =
                    r[From].trimmed().isEmpty() ? QDate::currentDate() : readDate(r[From]);
                // With both dates empty the pass runs from today to today plus 30 days; an empty
                // end alone is the start plus 30 days.
                const QDate to = r[To].trimmed().isEmpty() ? from.addDays(30) : readDate(r[To]);
                a.pass = PassRepository::checkNew(r[Number], r[Series], from, to);
            }
            checkSizes(r);
            StaffRecord rec;
            rec.lastName = r[Last];
            // Of the name fields, only the surname is required.
            StaffRepository::checkName(rec);
            if (a.hasPass && pairs.contains(pairKey(a.pass.number, a.pass.series)))
                throw StaffError(QStringLiteral("Карта с таким номером уже существует"));
        } catch (const StaffError& e) {
            result.refused.append({firstLine + i, e.text()});
            continue;
        }
        if (a.hasPass) {
            // The accepted pair joins the set, so a later row with the same series and number is
            // refused.
            pairs.insert(pairKey(a.pass.number, a.pass.series));
            ++passCount;
        }
        accepted << a;
    }

    ListByName departs(m_db, QStringLiteral("DEPART"));
    ListByName ocupates(m_db, QStringLiteral("OCUPATES"));
    // One id is reserved per person plus one per pass. They are used in row order: the person
    // first, then his card. Three people with two passes take five ids.
    int nextId = Lists(m_db).NextProductIds(int(accepted.size()) + passCount);
    // Multi-row statements taking the values common to every row once: the statements and the
    // values bound, not the rows, are what a bulk write pays for.
    const QDate today = QDate::currentDate();
    // The scheme and today's date are bound once for all rows; the seven per-row values fill
    // column1 to column7 in the order given to add().
    BulkInsert staff(m_db,
                     QStringLiteral("INSERT INTO STAFF (TAB_NO, LAST_NAME, FIRST_NAME, PATRONOMIC, "
                                    "DEPART, OCUPATE, CHEM, DATE_CHEM, STAFF_ID)"),
                     QStringLiteral("V.column1, V.column2, V.column3, V.column4, "
                                    "CAST(V.column5 AS INTEGER), CAST(V.column6 AS INTEGER), ?, "
                                    "?, CAST(V.column7 AS INTEGER)"),
                     {chem, today}, 7);
    // Every imported pass is written with VALID and IS_DEL false.
    BulkInsert card(m_db,
                    QStringLiteral("INSERT INTO CARDS (CARD_ID, STAFF, CARD_NO, CARD_FAM, DATE0, "
                                   "DATE1, VALID, IS_DEL)"),
                    QStringLiteral("CAST(V.column1 AS INTEGER), CAST(V.column2 AS INTEGER), "
                                   "CAST(V.column3 AS INTEGER), CAST(V.column4 AS INTEGER), "
                                   "DATE(V.column5), DATE(V.column6), ?, ?"),
                    {false, false}, 6);
    AuditTrail::ensureTableOnce(m_db);
    // One moment and operator for the whole import; each entry records its own pass.
    BulkInsert audit(m_db, AuditTrail::passColumnsSql(),
                     QStringLiteral("?, ?, ?, ?, CAST(V.column1 AS INTEGER), "
                                    "CAST(V.column2 AS INTEGER), ?, V.column3"),
                     AuditTrail::headValues(AuditAction::PassIssued) + QVariantList{QString()}, 3);
    for (const Accepted& a : std::as_const(accepted)) {
        const QStringList& r = a.row;
        const int staffId = nextId++;
        // globalOf may insert a list item here, inside the same transaction as the people.
        staff.add({StaffRepository::storedTabNo(r[TabNo]), r[Last].trimmed(), r[First].trimmed(),
                   r[Patronymic].trimmed(), departs.globalOf(r[Depart]),
                   ocupates.globalOf(r[Ocupate]), staffId});
        if (a.hasPass) {
            const NewPass& p = a.pass;
            const int cardId = nextId++;
            card.add({cardId, staffId, p.number, p.series, p.date0, p.date1});
            audit.add(
                {staffId, cardId, AuditTrail::passText(p.series, p.number, p.date0, p.date1)});
        }
        ++result.stored;
    }
    // The pending rows are flushed before the commit, so nothing is stored if any write fails.
    staff.finish();
    card.finish();
    audit.finish();
    tx.commit();
    ChangeNotifier::notify(m_db, DataKind::Staff | DataKind::Passes);
    return result;
}

QList<QStringList> StaffExchange::exportRows() const
{
    QList<QStringList> out;
    QSqlQuery q = Sql::exec(
        m_db, QStringLiteral("SELECT S.LAST_NAME, S.FIRST_NAME, S.PATRONOMIC, S.TAB_NO, L2.NAME, "
                             "L1.NAME, C.CARD_FAM, C.CARD_NO, C.DATE0, C.DATE1 FROM STAFF S "
                             "LEFT JOIN LIST_EL L1 ON (S.OCUPATE = L1.GLOBAL) "
                             "LEFT JOIN LIST_EL L2 ON (S.DEPART = L2.GLOBAL) "
                             "LEFT JOIN CARDS C ON (C.STAFF = S.STAFF_ID) "
                             "ORDER BY S.LAST_NAME, S.STAFF_ID, C.CARD_FAM, C.CARD_NO"));
    const QString fmt = QStringLiteral("dd.MM.yyyy");
    while (Sql::next(q)) {
        QStringList r;
        for (int c = 0; c < 6; ++c)
            r << q.value(c).toString().trimmed();
        // The LEFT JOIN gives a person without a pass one row with NULL card columns; these become
        // empty cells instead of "0".
        r << (q.value(6).isNull() ? QString() : QString::number(q.value(6).toInt()));
        r << (q.value(7).isNull() ? QString() : QString::number(q.value(7).toInt()));
        // A NULL date converts to an invalid QDate, which formats as an empty string.
        r << q.value(8).toDate().toString(fmt) << q.value(9).toDate().toString(fmt);
        out << r;
    }
    return out;
}

QList<QStringList> StaffExchange::readCsv(QIODevice& in, QList<int>* lines)
{
    QList<CsvText::Row> read;
    try {
        read = CsvText::read(in);
    } catch (const CsvError& e) {
        // The CSV error is rethrown as StaffError, so callers catch one type with the operator's
        // text.
        throw StaffError(e.text());
    }
    QList<QStringList> rows;
    rows.reserve(read.size());
    for (CsvText::Row& r : read) {
        rows << std::move(r.cells);
        // When lines is given, it grows in step with rows, one file line per row.
        if (lines)
            *lines << r.line;
    }
    return rows;
}

void StaffExchange::writeCsv(QIODevice& out, const QList<QStringList>& rows)
{
    CsvText::write(out, rows);
}
