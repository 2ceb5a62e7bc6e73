/*
 * Reads and changes passes in CARDS and the devices that hold them in CARD_LIST. Issuing, date
 * changes and freeing each run in their own transaction and end with a change notification.
 * Withdrawal and deletion first have TDMF prohibit the pass; then releaseBanned records every
 * remaining holder as an owed ban, writes the audit entry and frees the pass, all in one
 * transaction. Each audit entry is written inside the transaction of the change it records.
 * Operator-facing refusals come as StaffError.
 */
#include "staff/passrepository.h"

#include "controllers/dmf.h"
#include "controllers/pendingbans.h"
#include "controllers/synclog.h"
#include "database/changenotifier.h"
#include "database/dberror.h"
#include "database/lists.h"
#include "database/sqlexec.h"
#include "staff/audittrail.h"
#include "staff/stafferror.h"
#include "staff/stafflistquery.h"

namespace {

const QString DateFormat = QStringLiteral("dd.MM.yyyy");

// Positions follow Columns: CARD_ID, STAFF, CARD_NO, CARD_FAM, DATE0, DATE1, VALID, IS_DEL, REM,
// with IS_DEL read as lost.
PassRow rowOf(const QSqlQuery& q)
{
    PassRow r;
    r.cardId = q.value(0).toInt();
    r.staffId = q.value(1).toInt();
    r.number = q.value(2).toInt();
    r.series = q.value(3).toInt();
    r.date0 = q.value(4).toDate();
    r.date1 = q.value(5).toDate();
    r.valid = q.value(6).toBool();
    r.lost = q.value(7).toBool();
    r.rem = q.value(8).toString();
    return r;
}

// The trailing space lets callers append a WHERE clause directly.
const QString Columns = QStringLiteral(
    "SELECT CARD_ID, STAFF, CARD_NO, CARD_FAM, DATE0, DATE1, VALID, IS_DEL, REM FROM CARDS ");

const QString DatesSwapped = QStringLiteral("даты начала и конца переставлены");

QString passText(const PassRow& p)
{
    return AuditTrail::passText(p.series, p.number, p.date0, p.date1);
}

const QString FreePass = QStringLiteral("свободный");

} // namespace

NewPass PassRepository::checkNew(const QString& numberText, const QString& seriesText,
                                 const QString& date0Text, const QString& date1Text)
{
    // Dates are parsed as dd.MM.yyyy after trimming; text that does not parse gives an invalid
    // date, which the overload below rejects.
    return checkNew(numberText, seriesText, QDate::fromString(date0Text.trimmed(), DateFormat),
                    QDate::fromString(date1Text.trimmed(), DateFormat));
}

NewPass PassRepository::checkNew(const QString& numberText, const QString& seriesText,
                                 const QDate& date0, const QDate& date1)
{
    // Checks run in this order: empty fields, non-numeric text, invalid dates, series range,
    // number range, swapped dates. For example, series "256" parses but fails the 1..255 range;
    // equal start and end dates pass.
    if (numberText.trimmed().isEmpty() || seriesText.trimmed().isEmpty())
        throw StaffError(QStringLiteral("Номер и семейство карты - необходимые поля"));
    bool okNumber = false, okSeries = false;
    NewPass p;
    p.number = numberText.trimmed().toInt(&okNumber);
    p.series = seriesText.trimmed().toInt(&okSeries);
    if (!okNumber || !okSeries)
        throw StaffError(QStringLiteral("Номер или семейство введены не правильно"));
    p.date0 = date0;
    p.date1 = date1;
    if (!p.date0.isValid() || !p.date1.isValid())
        throw StaffError(QStringLiteral("Проверьте правильность введенных дат."));
    if (p.series < 1 || p.series > 255)
        throw StaffError(QStringLiteral("Семейство пропуска - число от 1 до 255"));
    if (p.number < 1 || p.number > 65535)
        throw StaffError(QStringLiteral("Номер пропуска -число от 1 до 65 535"));
    if (p.date1 < p.date0)
        throw StaffError(DatesSwapped);
    return p;
}

int PassRepository::issue(int staffId, const NewPass& p)
{
    // Checked again because a NewPass may reach issue without going through checkNew.
    if (p.date1 < p.date0)
        throw StaffError(DatesSwapped);
    // A controller that still owes the ban of this pair would let the new holder in on terms
    // nobody gave him.
    const QStringList waiting = PendingBans(m_db).waitingFor(p.number, p.series);
    if (!waiting.isEmpty())
        throw StaffError(PendingBans::refusalText(waiting));
    try {
        SqlTransaction tx(m_db);
        // The new id is taken inside the transaction, so it rolls back together with the insert.
        const int id = Lists(m_db).NextProductId();
        Sql::exec(m_db,
                  QStringLiteral("INSERT INTO CARDS (CARD_ID, STAFF, CARD_NO, CARD_FAM, DATE0, "
                                 "DATE1, VALID, IS_DEL) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                  {id, staffId, p.number, p.series, p.date0, p.date1, false, false});
        AuditTrail(m_db).pass(AuditAction::PassIssued, id, staffId, QString(),
                              AuditTrail::passText(p.series, p.number, p.date0, p.date1));
        tx.commit();
        ChangeNotifier::notify(m_db, DataKind::Passes);
        return id;
    } catch (const DbError& e) {
        // A Duplicate error from the insert is turned into the operator's text; any other DbError
        // is rethrown unchanged.
        if (e.has(DbErrorKind::Duplicate))
            throw StaffError(QStringLiteral("Карта с таким номером уже существует"));
        throw;
    }
}

int PassRepository::cardOf(int number, int series) const
{
    return Sql::scalar(m_db,
                       QStringLiteral("SELECT CARD_ID FROM CARDS WHERE CARD_NO = ? AND "
                                      "CARD_FAM = ?"),
                       {number, series})
        .toInt();
}

QList<PassRow> PassRepository::passesOf(int staffId) const
{
    QList<PassRow> out;
    QSqlQuery q =
        Sql::exec(m_db, Columns + QStringLiteral("WHERE STAFF = ? ORDER BY CARD_ID"), {staffId});
    while (Sql::next(q))
        out.append(rowOf(q));
    return out;
}

QList<OtherPassRow> PassRepository::notOwnedBy(int staffId) const
{
    // STAFF IS NULL is tested separately, because "<> ?" is not true for a NULL owner and would
    // hide free passes. Passes that still owe a ban are excluded only when the ACSBAN table
    // exists.
    QList<OtherPassRow> out;
    // A pass some controller still has to ban is not handed out again until it is banned.
    const QString waiting =
        PendingBans::tablePresent(m_db)
            ? QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM ACSBAN B WHERE B.CARD_NO = "
                             "C.CARD_NO AND B.CARD_FAM = C.CARD_FAM)")
            : QString();
    QSqlQuery q = Sql::exec(
        m_db,
        QStringLiteral("SELECT C.CARD_ID, C.CARD_NO, C.CARD_FAM, C.STAFF, S.STAFF_ID, S.TAB_NO, "
                       "%1, C.DATE0, C.DATE1 FROM CARDS C LEFT JOIN STAFF S ON "
                       "(S.STAFF_ID = C.STAFF) WHERE (C.STAFF IS NULL OR C.STAFF <> ?)%2 "
                       "ORDER BY C.CARD_NO, C.CARD_FAM")
            .arg(StaffListQuery::nameSql(QStringLiteral("S")), waiting),
        {staffId});
    // Fixed-width padding (30 characters for the owner, 15 for the table number) keeps the columns
    // of the list aligned.
    const QString nobody = QStringLiteral("<<нет>>").leftJustified(30, QLatin1Char(' '));
    while (Sql::next(q)) {
        OtherPassRow r;
        r.cardId = q.value(0).toInt();
        r.number = q.value(1).toInt();
        r.series = q.value(2).toInt();
        r.staffId = q.value(3).isNull() ? 0 : q.value(3).toInt();
        // A null S.STAFF_ID means the LEFT JOIN found no STAFF row for the stored owner.
        if (r.staffId != 0 && !q.value(4).isNull()) {
            r.tabNo = q.value(5).toString();
            r.owner = q.value(6).toString();
        } else {
            // A free pass, or one whose owner row is gone: nobody holds it.
            r.tabNo = QString(15, QLatin1Char(' '));
            r.owner = nobody;
        }
        r.date0 = q.value(7).toDate();
        r.date1 = q.value(8).toDate();
        out.append(r);
    }
    return out;
}

std::optional<PassRow> PassRepository::find(int cardId) const
{
    QSqlQuery q = Sql::exec(m_db, Columns + QStringLiteral("WHERE CARD_ID = ?"), {cardId});
    if (!Sql::next(q))
        return std::nullopt;
    return rowOf(q);
}

void PassRepository::setDates(int cardId, const QDate& date0, const QDate& date1)
{
    // An invalid date is stored as NULL, and the order is checked only when both dates are valid.
    if (date0.isValid() && date1.isValid() && date1 < date0)
        throw StaffError(DatesSwapped);
    SqlTransaction tx(m_db);
    Sql::exec(m_db, QStringLiteral("UPDATE CARDS SET DATE0 = ?, DATE1 = ? WHERE CARD_ID = ?"),
              {date0.isValid() ? QVariant(date0) : QVariant(),
               date1.isValid() ? QVariant(date1) : QVariant(), cardId});
    tx.commit();
    ChangeNotifier::notify(m_db, DataKind::Passes);
}

QStringList PassRepository::holders(int cardId) const
{
    QStringList out;
    // The INNER JOIN leaves out CARD_LIST rows whose device is no longer in DEVICES, so such rows
    // do not count as holders.
    QSqlQuery q = Sql::exec(m_db,
                            QStringLiteral("SELECT D.NAME FROM CARD_LIST L INNER JOIN DEVICES D ON "
                                           "(D.DEVICE_ID = L.DEVICE) WHERE L.CARD = ? ORDER BY "
                                           "L.DEVICE"),
                            {cardId});
    while (Sql::next(q))
        out << q.value(0).toString();
    return out;
}

void PassRepository::free(int cardId)
{
    SqlTransaction tx(m_db);
    // Only the owner and dates are cleared; VALID and the CARD_LIST rows stay as they are.
    Sql::exec(m_db,
              QStringLiteral("UPDATE CARDS SET STAFF = NULL, DATE0 = NULL, DATE1 = NULL WHERE "
                             "CARD_ID = ?"),
              {cardId});
    tx.commit();
    ChangeNotifier::notify(m_db, DataKind::Passes);
}

QStringList PassRepository::releaseBanned(int cardId, AuditAction action)
{
    // Joins the caller's transaction: the pass is freed together with the record of the bans
    // it still owes, or neither happens.
    PendingBans bans(m_db);
    // The ban table is ensured only when there is a holder to record.
    if (!holders(cardId).isEmpty())
        PendingBans::ensureTable(m_db); // outside the transaction: the schema lock
    SqlTransaction tx(m_db);
    // Holders are recorded and the old state is read for the audit before free clears the owner
    // and dates.
    bans.recordHolders(cardId);
    if (const std::optional<PassRow> before = find(cardId))
        AuditTrail(m_db).pass(action, cardId, before->staffId, passText(*before), FreePass);
    free(cardId);
    // Read before commit, after recording: the devices that still owe the ban, returned to the
    // caller.
    const QStringList waiting = bans.waitingForCard(cardId);
    tx.commit();
    ChangeNotifier::notify(m_db, DataKind::Passes | DataKind::Rights);
    return waiting;
}

QString PassRepository::unconfirmedText(const QStringList& devices)
{
    return QStringLiteral("Запрет не подтвердили контроллеры: ") +
           devices.join(QStringLiteral(", ")) +
           QStringLiteral(". Запрет будет передан при следующем обращении к ним");
}

PassRepository::Outcome PassRepository::withdraw(int cardId, TDMF& dmf, ISyncLog* log)
{
    dmf.ProhibitCard(cardId, log);
    Outcome o;
    // The devices still owing the ban become failedDevices, so an empty list means every
    // controller confirmed.
    o.failedDevices = releaseBanned(cardId, AuditAction::PassWithdrawn);
    if (log && !o.failedDevices.isEmpty())
        log->addLine(unconfirmedText(o.failedDevices));
    return o;
}

PassRepository::Outcome PassRepository::remove(int cardId, TDMF& dmf, ISyncLog* log)
{
    dmf.ProhibitCard(cardId, log);
    Outcome o;
    // Only the controllers' confirmations count: a row left in CARD_LIST is a controller that
    // may still open its door with this pass.
    const std::optional<PassRow> before = find(cardId);
    // The pass row is deleted only when no device holds it and no ban is owed; otherwise it is
    // freed and kept, recorded as PassWithdrawn rather than PassDeleted.
    if (holders(cardId).isEmpty() && PendingBans(m_db).waitingForCard(cardId).isEmpty()) {
        SqlTransaction tx(m_db);
        if (before)
            AuditTrail(m_db).pass(AuditAction::PassDeleted, cardId, before->staffId,
                                  passText(*before), QString());
        Sql::exec(m_db, QStringLiteral("DELETE FROM CARDS WHERE CARD_ID = ?"), {cardId});
        tx.commit();
        ChangeNotifier::notify(m_db, DataKind::Passes | DataKind::Rights);
        o.deleted = true;
        return o;
    }
    o.failedDevices = releaseBanned(cardId, AuditAction::PassWithdrawn);
    if (log) {
        log->addLine(
            QStringLiteral("Пропуск не удален, оставлен свободным: запрет не подтвердил ") +
            o.failedDevices.join(QStringLiteral(", ")));
        log->addLine(unconfirmedText(o.failedDevices));
    }
    return o;
}

bool PassRepository::removeUnloaded(int cardId)
{
    SqlTransaction tx(m_db);
    // When a live device still holds the pass, nothing is changed and false is returned, leaving
    // the transaction uncommitted.
    if (Sql::scalar(m_db,
                    QStringLiteral("SELECT COUNT(*) FROM CARD_LIST L INNER JOIN DEVICES D ON "
                                   "(D.DEVICE_ID = L.DEVICE) WHERE L.CARD = ?"),
                    {cardId})
            .toInt() > 0)
        return false;
    if (const std::optional<PassRow> before = find(cardId))
        AuditTrail(m_db).pass(AuditAction::PassDeleted, cardId, before->staffId, passText(*before),
                              QString());
    // Rows of devices that no longer exist load nothing.
    Sql::exec(m_db, QStringLiteral("DELETE FROM CARD_LIST WHERE CARD = ?"), {cardId});
    // The audit entry and the CARD_LIST rows go before the CARDS row, all in one transaction.
    Sql::exec(m_db, QStringLiteral("DELETE FROM CARDS WHERE CARD_ID = ?"), {cardId});
    tx.commit();
    ChangeNotifier::notify(m_db, DataKind::Passes);
    return true;
}
