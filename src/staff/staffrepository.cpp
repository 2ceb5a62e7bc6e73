/*
 * Reads and writes STAFF rows. find maps a row to a StaffRecord, save checks and then inserts or
 * updates one person, and saveWith wraps save and the caller's extra changes in one outer
 * transaction. remove deletes the person, frees his passes with pending bans where a controller
 * holds them, and drops his rights. The photo and the personnel number are converted on the way in
 * and out.
 */
#include "staff/staffrepository.h"

#include "controllers/pendingbans.h"
#include "database/changenotifier.h"
#include "database/dbengine.h"
#include "database/lists.h"
#include "database/sqldialect.h"
#include "database/sqlexec.h"
#include "staff/audittrail.h"
#include "staff/passrepository.h"
#include "staff/stafferror.h"

namespace {

// PHOTO is a memo: SQLite keeps the picture's bytes as they are; the server's memo is text,
// which refuses a NUL byte, so there the bytes are kept as base64.
bool textMemo(const QSqlDatabase& db)
{
    return DbEngine::dialect(db).name() == QLatin1String("POSTGRES");
}

} // namespace

QVariant StaffRepository::photoToDb(const QSqlDatabase& db, const QByteArray& photo)
{
    // An empty photo is stored as NULL and NULL reads back as empty, so the round trip holds.
    if (photo.isEmpty())
        return QVariant();
    // Base64 output is ASCII, so Latin-1 carries it unchanged in both directions.
    if (textMemo(db))
        return QString::fromLatin1(photo.toBase64());
    return photo;
}

QByteArray StaffRepository::photoFromDb(const QSqlDatabase& db, const QVariant& value)
{
    if (value.isNull())
        return {};
    if (textMemo(db))
        return QByteArray::fromBase64(value.toString().toLatin1());
    return value.toByteArray();
}

QString StaffRepository::storedTabNo(const QString& tabNo)
{
    // "  00123 " becomes ten blanks followed by "00123"; a longer value keeps only its last 15
    // characters.
    return tabNo.trimmed().right(15).rightJustified(15, QLatin1Char(' '));
}

std::optional<StaffRecord> StaffRepository::find(int staffId) const
{
    QSqlQuery q = Sql::exec(
        m_db,
        QStringLiteral("SELECT STAFF_ID, TAB_NO, LAST_NAME, FIRST_NAME, PATRONOMIC, PHOTO, DEPART, "
                       "OCUPATE, CHEM, DATE_CHEM, ADDFIELDS FROM STAFF WHERE STAFF_ID = ?"),
        {staffId});
    if (!Sql::next(q))
        return std::nullopt;
    StaffRecord r;
    r.staffId = q.value(0).toInt();
    r.tabNo = q.value(1).toString();
    r.lastName = q.value(2).toString();
    r.firstName = q.value(3).toString();
    r.patronymic = q.value(4).toString();
    r.photo = photoFromDb(m_db, q.value(5));
    r.depart = q.value(6).toInt();
    r.ocupate = q.value(7).toInt();
    r.chem = q.value(8).toInt();
    r.dateChem = q.value(9).toDate();
    r.addFields = q.value(10).toString();
    return r;
}

void StaffRepository::checkName(const StaffRecord& r)
{
    if (r.lastName.trimmed().isEmpty())
        throw StaffError(
            QStringLiteral("Для сохранения формы необходимо ввести как минимум ФАМИЛИЮ"));
}

int StaffRepository::save(StaffRecord r)
{
    checkName(r);
    // A zero id means the choice was not made; the record is refused before any transaction
    // starts.
    if (r.depart == 0 || r.ocupate == 0 || r.chem == 0)
        throw StaffError(QStringLiteral(
            "Ошибка, введите данные о подразделении,должности и рабочему графику!!!!????"));
    SqlTransaction tx(m_db);
    const bool isNew = r.staffId == 0;
    // A staffId of 0 marks a new person, who gets the next id here.
    if (isNew)
        r.staffId = Lists(m_db).NextProductId();
    const QVariantList values{storedTabNo(r.tabNo),
                              r.lastName.trimmed(),
                              r.firstName.trimmed(),
                              r.patronymic.trimmed(),
                              photoToDb(m_db, r.photo),
                              r.depart,
                              r.ocupate,
                              r.chem,
                              r.dateChem.isValid() ? QVariant(r.dateChem) : QVariant(),
                              r.addFields,
                              r.staffId};
    if (isNew)
        Sql::exec(m_db,
                  QStringLiteral("INSERT INTO STAFF (TAB_NO, LAST_NAME, FIRST_NAME, PATRONOMIC, "
                                 "PHOTO, DEPART, OCUPATE, CHEM, DATE_CHEM, ADDFIELDS, STAFF_ID) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  values);
    else
        Sql::exec(m_db,
                  QStringLiteral("UPDATE STAFF SET TAB_NO = ?, LAST_NAME = ?, FIRST_NAME = ?, "
                                 "PATRONOMIC = ?, PHOTO = ?, DEPART = ?, OCUPATE = ?, CHEM = ?, "
                                 "DATE_CHEM = ?, ADDFIELDS = ? WHERE STAFF_ID = ?"),
                  values);
    tx.commit();
    ChangeNotifier::notify(m_db, DataKind::Staff);
    return r.staffId;
}

int StaffRepository::saveWith(StaffRecord record, const std::function<void(int)>& changes)
{
    SqlTransaction tx(m_db);
    const int id = save(std::move(record));
    // The callback receives the saved id and runs before the outer commit, so its writes are
    // committed together with the person.
    if (changes)
        changes(id);
    tx.commit();
    ChangeNotifier::notify(m_db, DataKind::Staff | DataKind::Passes | DataKind::Rights);
    return id;
}

QStringList StaffRepository::remove(int staffId)
{
    PassRepository passes(m_db);
    // The pending-ban table is prepared only when at least one pass is still held by some
    // controller.
    for (const PassRow& p : passes.passesOf(staffId))
        if (!passes.holders(p.cardId).isEmpty())
            PendingBans::ensureTable(m_db); // outside the transaction: the schema lock
    QStringList waiting;
    SqlTransaction tx(m_db);
    // The person's row goes first, then each pass is released with the withdrawal action. The
    // controllers where a ban waits are collected, each name once.
    Sql::exec(m_db, QStringLiteral("DELETE FROM STAFF WHERE STAFF_ID = ?"), {staffId});
    for (const PassRow& p : passes.passesOf(staffId))
        for (const QString& name : passes.releaseBanned(p.cardId, AuditAction::PassWithdrawn))
            if (!waiting.contains(name))
                waiting << name;
    // The person's rights are removed in the same transaction as the person and the passes.
    Sql::exec(m_db, QStringLiteral("DELETE FROM STAFF_LIST WHERE STAFF = ?"), {staffId});
    tx.commit();
    ChangeNotifier::notify(m_db, DataKind::Staff | DataKind::Passes | DataKind::Rights);
    return waiting;
}
