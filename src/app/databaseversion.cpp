/*
 * Looks up the VERSION constant in LIST_EL through one prepared query on the given connection and
 * formats its packed BASE value as major.minor text, or gives the legacy version when the constant
 * is absent.
 */
#include "app/databaseversion.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {
const QString kLegacyVersion = QStringLiteral("77.0");
}

QString DatabaseVersionText(quint32 base)
{
    // Example: base 0x00050003 gives 5 from the high half and 3 from the low half, so "5.3".
    return QString::number(base >> 16) + QLatin1Char('.') + QString::number(base & 0xFFFFu);
}

QString DatabaseVersion(const QSqlDatabase& db)
{
    if (!db.isValid() || !db.isOpen())
        return {};
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Constants are the elements whose kind is the EL of the meta element CONST.
    if (!q.prepare(QStringLiteral("SELECT BASE FROM LIST_EL WHERE CODE = :code AND LIST = "
                                  "(SELECT EL FROM LIST_EL WHERE LIST = 0 AND CODE = :kind)")))
        return {};
    q.bindValue(QStringLiteral(":code"), QStringLiteral("VERSION"));
    q.bindValue(QStringLiteral(":kind"), QStringLiteral("CONST"));
    if (!q.exec())
        return {};
    // No row and no error means the constant was never stored, so the legacy version applies; an
    // error while fetching leaves the version unknown.
    if (!q.next())
        return q.lastError().isValid() ? QString() : kLegacyVersion;
    const QVariant base = q.value(0);
    if (base.isNull())
        return kLegacyVersion;
    bool ok = false;
    const qlonglong value = base.toLongLong(&ok);
    if (!ok || value < 0 || value > 0xFFFFFFFFll)
        return {};
    return DatabaseVersionText(static_cast<quint32>(value));
}
