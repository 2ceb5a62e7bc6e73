/*
 * Loads a CSV access table into rights and compares the rights with the card lists the controllers
 * report. load resolves every header controller and row person from DEVICES and STAFF and checks
 * every cell. It writes only when no cell failed, in one SqlTransaction through AccessRights, and
 * then notifies listeners. compare builds, per present controller, the passes the database grants
 * and the pending bans. It reads the controller's list through a CardReader and sorts the
 * differences into DeviceDiff lists. report turns those into console lines.
 */
#include "staff/rightsacl.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>

#include "controllers/drivergateway.h"
#include "controllers/engine.h"
#include "controllers/pendingbans.h"
#include "database/changenotifier.h"
#include "database/sqlexec.h"
#include "staff/accessrights.h"
#include "staff/staffexchange.h"

namespace {

// One checked cell: remove for "-"; otherwise the category in accs and the schedule number in
// zone, which stays 0 when the cell has no '/'.
struct Cell
{
    bool remove = false;
    int accs = 0;
    int zone = 0;
};

// A category by number or name; -1 when it is neither.
int categoryOf(const QString& text)
{
    // Names are matched after toUpper, so "охрана" gives 2, and indexOf yields -1 for any other
    // text.
    static const QStringList names = {QStringLiteral("РАЗРЕШЕН"), QStringLiteral("ЗАПРЕЩЕН"),
                                      QStringLiteral("ОХРАНА")};
    bool ok = false;
    const int n = text.toInt(&ok);
    // A number outside 0..2, such as "5", is refused here and not tried as a name.
    if (ok)
        return n >= 0 && n <= 2 ? n : -1;
    return int(names.indexOf(text.toUpper()));
}

// The key used in every diff list, e.g. card(3, 120) gives "3/120".
QString card(int series, int number)
{
    return QStringLiteral("%1/%2").arg(series).arg(number);
}

} // namespace

// The actor defaults to the operator logged into the console.
RightsAcl::RightsAcl(const QSqlDatabase& db) : m_db(db), m_actor(RightsActor::current()) {}

RightsAcl::RightsAcl(const QSqlDatabase& db, const RightsActor& actor) : m_db(db), m_actor(actor) {}

RightsAcl::LoadResult RightsAcl::load(QIODevice& csv)
{
    // The right to edit is checked before the file is read, so a refused actor gets StaffError and
    // nothing is parsed.
    m_actor.require();
    LoadResult result;
    const QList<QStringList> rows = StaffExchange::readCsv(csv);
    if (rows.isEmpty()) {
        result.problems << QStringLiteral("Файл пуст");
        return result;
    }
    AccessRights rights(m_db, m_actor);
    // Controllers by number and by name.
    QHash<QString, int> byCode, byName;
    // Two DEVICES rows with the same trimmed CODE or upper-cased NAME leave only the last one
    // read, since QHash::insert replaces.
    QSqlQuery d = Sql::exec(m_db, QStringLiteral("SELECT DEVICE_ID, CODE, NAME FROM DEVICES"));
    while (Sql::next(d)) {
        byCode.insert(d.value(1).toString().trimmed(), d.value(0).toInt());
        byName.insert(d.value(2).toString().trimmed().toUpper(), d.value(0).toInt());
    }
    QHash<QString, int> staffByTab;
    QSqlQuery s = Sql::exec(m_db, QStringLiteral("SELECT STAFF_ID, TAB_NO FROM STAFF"));
    while (Sql::next(s))
        staffByTab.insert(s.value(1).toString().trimmed(), s.value(0).toInt());

    const QStringList& header = rows.first();
    // Column 1 holds the personnel number, so a 0 placeholder keeps devices[c] aligned with
    // row[c].
    QList<int> devices; // per column from the second; 0 when unknown
    devices << 0;
    for (int c = 1; c < header.size(); ++c) {
        const QString h = header[c].trimmed();
        // The header is tried as a controller number first and only then as a name,
        // case-insensitively.
        int id = byCode.value(h, 0);
        if (id == 0)
            id = byName.value(h.toUpper(), 0);
        // An empty header cell silences its column; an unknown name is reported, and its cells are
        // then skipped because its id stays 0.
        if (id == 0 && !h.isEmpty())
            result.problems << QStringLiteral("Строка 1, столбец %1: не найдено устройство %2")
                                   .arg(c + 1)
                                   .arg(h);
        devices << id;
    }
    struct Change
    {
        int device, staff;
        Cell cell;
    };
    QList<Change> changes;
    QHash<int, int> types;
    for (int r = 1; r < rows.size(); ++r) {
        const QStringList& row = rows[r];
        // Rows whose cells are all blank, such as a trailing empty line, are ignored without a
        // problem.
        if (row.join(QString()).trimmed().isEmpty())
            continue;
        const QString tab = row.value(0).trimmed();
        const int staff = staffByTab.value(tab, 0);
        if (staff == 0) {
            result.problems << QStringLiteral("Строка %1, столбец 1: не найден сотрудник с "
                                              "табельным номером %2")
                                   .arg(r + 1)
                                   .arg(tab);
            continue;
        }
        for (int c = 1; c < row.size(); ++c) {
            const QString text = row[c].trimmed();
            if (text.isEmpty() || c >= devices.size() || devices[c] == 0)
                continue;
            const QString where = QStringLiteral("Строка %1, столбец %2: ").arg(r + 1).arg(c + 1);
            Cell cell;
            if (text == QLatin1String("-")) {
                cell.remove = true;
            } else {
                // For "0/3" the part before '/' gives category 0 and the rest gives zone 3;
                // "ОХРАНА" alone gives category 2 with zone 0.
                cell.accs = categoryOf(text.section(QLatin1Char('/'), 0, 0).trimmed());
                bool zoneOk = true;
                // "0/" leaves an empty zone text, so toInt fails, zoneOk turns false and the cell
                // is refused.
                if (text.contains(QLatin1Char('/')))
                    cell.zone = text.section(QLatin1Char('/'), 1).trimmed().toInt(&zoneOk);
                if (cell.accs < 0 || !zoneOk || cell.zone < 0) {
                    result.problems << where + QStringLiteral("неверное значение \"%1\"").arg(text);
                    continue;
                }
                const int dev = devices[c];
                // Each controller's type is fetched once per load and reused for all its cells.
                if (!types.contains(dev))
                    types.insert(dev, rights.deviceType(dev));
                // Only type 1 accepts category 2; any other type refuses it, as the message says.
                if (cell.accs == 2 && types.value(dev) != 1) {
                    result.problems << where + QStringLiteral("категория \"Охрана\" только для "
                                                              "замка");
                    continue;
                }
                // A non-zero schedule must exist in TZONE for that controller; zone 0 needs no
                // row.
                if (cell.zone != 0 &&
                    Sql::scalar(m_db,
                                QStringLiteral("SELECT COUNT(*) FROM TZONE WHERE DEVICE_ID = ? "
                                               "AND ZONENO = ?"),
                                {dev, cell.zone})
                            .toInt() == 0) {
                    result.problems
                        << where + QStringLiteral("у устройства нет графика %1").arg(cell.zone);
                    continue;
                }
            }
            changes << Change{devices[c], staff, cell};
        }
    }
    // Any problem, even one, means nothing is written, and the caller gets every problem found,
    // not only the first.
    if (!result.problems.isEmpty())
        return result;
    SqlTransaction tx(m_db);
    for (const Change& c : changes) {
        if (c.cell.remove)
            result.changed += rights.removeRight(c.device, c.staff) ? 1 : 0;
        else
            result.changed += rights.setRight(c.device, c.staff, c.cell.accs, c.cell.zone) ? 1 : 0;
    }
    tx.commit();
    // Listeners are notified only after the commit, so a rolled-back load, which throws past this
    // line, notifies no one.
    ChangeNotifier::notify(m_db, DataKind::Rights | DataKind::Passes);
    return result;
}

QList<RightsAcl::DeviceDiff> RightsAcl::compare(const CardReader& reader) const
{
    // The default reader asks the driver for "cards <code>"; on a non-zero code the driver's text,
    // or DriverErrorText when it is empty, becomes the error.
    const CardReader read = reader ? reader : [](int code, QStringList& lines, QString& error) {
        QString text;
        const int rc = DriverGateway::current().control(
            {QStringLiteral("cards"), QString::number(code)}, text);
        if (rc != 0) {
            error = text.isEmpty() ? DriverErrorText(rc) : text;
            return rc;
        }
        lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return 0;
    };
    QList<DeviceDiff> out;
    QHash<int, QStringList> waiting;
    // Pending bans are grouped per DEVICE_ID as "series/number" and attached even to controllers
    // whose read fails.
    for (const PendingBans::Ban& b : PendingBans(m_db).all())
        waiting[b.deviceId] << card(b.cardFam, b.cardNo);
    // A NULL ABSENT counts as present; absent controllers are not compared at all.
    QSqlQuery d = Sql::exec(m_db, QStringLiteral("SELECT DEVICE_ID, CODE, NAME FROM DEVICES WHERE "
                                                 "COALESCE(ABSENT, 0) = 0 ORDER BY DEVICE_ID"));
    while (Sql::next(d)) {
        DeviceDiff diff;
        diff.deviceId = d.value(0).toInt();
        bool ok = false;
        diff.code = d.value(1).toString().trimmed().toInt(&ok);
        diff.name = d.value(2).toString();
        diff.pendingBans = waiting.value(diff.deviceId);
        // A CODE that is not a number cannot be read, so the controller is reported with an error
        // and no read is tried.
        if (!ok) {
            diff.error = QStringLiteral("Не найдено устройство");
            out << diff;
            continue;
        }
        // What the database grants: the passes of persons allowed there (0 or 2).
        QHash<QString, int> granted;
        // Only categories 0 and 2 grant a pass; a person with category 1 gives no entry. The ORDER
        // BY makes notLoaded come out by series, then number.
        QSqlQuery g = Sql::exec(m_db,
                                QStringLiteral("SELECT C.CARD_FAM, C.CARD_NO, S.ACCS FROM "
                                               "STAFF_LIST S INNER JOIN CARDS C ON (C.STAFF = "
                                               "S.STAFF) WHERE S.DEVICE = ? AND S.ACCS IN (0, 2) "
                                               "ORDER BY C.CARD_FAM, C.CARD_NO"),
                                {diff.deviceId});
        QStringList grantedOrder;
        while (Sql::next(g)) {
            const QString key = card(g.value(0).toInt(), g.value(1).toInt());
            granted.insert(key, g.value(2).toInt());
            grantedOrder << key;
        }
        QStringList lines;
        if (read(diff.code, lines, diff.error) != 0) {
            // A failing reader that left no text still needs a non-empty error, so that differs()
            // and report treat the controller as unread.
            if (diff.error.isEmpty())
                diff.error = QStringLiteral("????");
            out << diff;
            continue;
        }
        QSet<QString> held;
        for (const QString& line : lines) {
            const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // Lines with fewer than three fields, such as headers or blanks, are skipped.
            if (f.size() < 3)
                continue;
            // Only the low two bits are the category: a line "3 120 6" gives access 2 for card
            // "3/120".
            const int access = f[2].toInt() & 0x03;
            if (access == 1)
                continue; // banned in the controller: it does not open
            const QString key = card(f[0].toInt(), f[1].toInt());
            held.insert(key);
            // A card granted as 0 but held as 2 lands in otherAccess; a card held but not granted
            // at all lands in notGranted.
            if (!granted.contains(key))
                diff.notGranted << key;
            else if (granted.value(key) != access)
                diff.otherAccess << key;
        }
        // A granted card that the controller holds only as banned was never added to held, so it
        // is listed as not loaded.
        for (const QString& key : std::as_const(grantedOrder))
            if (!held.contains(key))
                diff.notLoaded << key;
        out << diff;
    }
    return out;
}

// Each controller gets a head line "name (code)" followed by one indented line per non-empty list.
QStringList RightsAcl::report(const QList<DeviceDiff>& diffs)
{
    QStringList out;
    for (const DeviceDiff& d : diffs) {
        const QString head = QStringLiteral("%1 (%2)").arg(d.name).arg(d.code);
        const QString pending =
            QStringLiteral("  ожидают запрета: ") + d.pendingBans.join(QStringLiteral(", "));
        if (!d.error.isEmpty()) {
            out << head + QStringLiteral(": не удалось прочитать: ") + d.error;
            if (!d.pendingBans.isEmpty())
                out << pending;
            continue;
        }
        // differs() also counts pending bans, so a controller whose only difference is waiting
        // bans prints "различия" followed by just the pending line.
        if (!d.differs()) {
            out << head + QStringLiteral(": совпадает");
            continue;
        }
        out << head + QStringLiteral(": различия");
        if (!d.notGranted.isEmpty())
            out << QStringLiteral("  в контроллере, не предоставлены: ") +
                       d.notGranted.join(QStringLiteral(", "));
        if (!d.notLoaded.isEmpty())
            out << QStringLiteral("  предоставлены, нет в контроллере: ") +
                       d.notLoaded.join(QStringLiteral(", "));
        if (!d.otherAccess.isEmpty())
            out << QStringLiteral("  другая категория в контроллере: ") +
                       d.otherAccess.join(QStringLiteral(", "));
        if (!d.pendingBans.isEmpty())
            out << pending;
    }
    return out;
}
