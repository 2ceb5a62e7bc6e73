#include "app/passcodeofday.h"

#include <QSqlQuery>
#include <QVariant>

#include "database/sqlexec.h"

QString PassCodeOfDay(const QSqlDatabase& db, int staffId, const QDate& date, bool last)
{
    // The time of day orders the passes; the device type WORKTIME marks the time-keeping
    // readers, and ErrEvents lists the events an operator struck out.
    QString sql = QStringLiteral("SELECT EC.CODE FROM EVENTS E "
                                 "JOIN DEVICES D ON E.DEVICE = D.DEVICE_ID "
                                 "JOIN LIST_EL EC ON E.EV_CODE = EC.GLOBAL "
                                 "JOIN LIST_EL DT ON D.TYPE = DT.GLOBAL "
                                 "LEFT JOIN ERREVENTS X ON E.EV_ID = X.EVENTSID "
                                 "WHERE DT.CODE = 'WORKTIME' AND E.EV_DATE = :DATE "
                                 "AND (EC.CODE = 'IN_CARD' OR EC.CODE = 'OUT_CARD') "
                                 "AND E.STAFF = :STAFF AND X.EVENTSID IS NULL "
                                 "ORDER BY E.STAFF, E.EV_DATE, E.EV_TIME");
    if (last)
        sql += QStringLiteral(" DESC");
    sql += QStringLiteral(" LIMIT 1");
    QSqlQuery q = Sql::exec(
        db, sql, QVariantMap{{QStringLiteral(":DATE"), date}, {QStringLiteral(":STAFF"), staffId}});
    return Sql::next(q) ? q.value(0).toString().trimmed() : QString();
}
