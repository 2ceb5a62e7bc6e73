/*
 * Looks up a controller's code and its reader's orientation, then asks the driver to allow each
 * pass of one person through that controller once, in the direction derived from that orientation.
 * The actor is checked before anything is read. Every card is tried in CARD_ID order, and failures
 * are collected as text lines instead of stopping the loop.
 */
#include "staff/rightsrelease.h"

#include <QSqlQuery>

#include "controllers/engine.h"
#include "database/sqlexec.h"
#include "staff/stafferror.h"

RightsRelease::RightsRelease(const QSqlDatabase& db) : m_db(db), m_actor(RightsActor::current()) {}

RightsRelease::RightsRelease(const QSqlDatabase& db, const RightsActor& actor)
    : m_db(db), m_actor(actor)
{
}

QStringList RightsRelease::allowPass(int deviceId, int staffId, bool entry)
{
    m_actor.require();
    QSqlQuery d = Sql::exec(m_db,
                            QStringLiteral("SELECT D.CODE, D.NAME, R.EL FROM DEVICES D LEFT JOIN "
                                           "LIST_EL R ON (R.GLOBAL = D.READER) WHERE D.DEVICE_ID "
                                           "= ?"),
                            {deviceId});
    if (!Sql::next(d))
        throw StaffError(QStringLiteral("Не найдено устройство"));
    bool codeOk = false;
    // The code is read as text and trimmed before conversion, so a non-numeric code is refused
    // just like a missing device.
    const int code = d.value(0).toString().trimmed().toInt(&codeOk);
    const QString name = d.value(1).toString();
    const QVariant side = d.value(2);
    if (!codeOk)
        throw StaffError(QStringLiteral("Не найдено устройство"));
    // Without the orientation the call might open the wrong way.
    if (side.isNull() || (side.toInt() != 0 && side.toInt() != 1))
        throw StaffError(QStringLiteral("Не задана ориентация считывателя устройства ") + name);
    // Only 0 and 1 reach this line, so the result is always 0 or 1. For orientation 1, entry gives
    // 1 and exit gives 1 - 1 = 0.
    const int direction = entry ? side.toInt() : 1 - side.toInt();
    QStringList failures;
    QSqlQuery p = Sql::exec(
        m_db,
        QStringLiteral("SELECT CARD_NO, CARD_FAM FROM CARDS WHERE STAFF = ? ORDER BY CARD_ID"),
        {staffId});
    while (Sql::next(p)) {
        const int number = p.value(0).toInt(), series = p.value(1).toInt();
        const int rc = AllowCard(code, number, series, direction);
        // A nonzero driver code is recorded as "series/number: driver text" and the next card is
        // still tried.
        if (rc != 0)
            failures
                << QStringLiteral("%1/%2: %3").arg(series).arg(number).arg(DriverErrorText(rc));
    }
    return failures;
}
