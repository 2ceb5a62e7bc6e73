/*
 * Publishes which kinds of data changed as a comma-separated list of names on one server channel,
 * and reads such lists back into flags. kNames fixes both the names and their order in a payload,
 * so parse(payload(k)) returns k for any non-empty k.
 */
#include "database/changenotifier.h"

#include <QStringList>
#include <QtDebug>
#include <array>
#include <utility>

#include "database/dbengine.h"
#include "database/dberror.h"
#include "database/sqlexec.h"

namespace {

const std::array<std::pair<DataKind, const char*>, 5> kNames{{
    {DataKind::Staff, "staff"},
    {DataKind::Passes, "passes"},
    {DataKind::Rights, "rights"},
    {DataKind::Devices, "devices"},
    {DataKind::Events, "events"},
}};

} // namespace

void ChangeNotifier::notify(const QSqlDatabase& db, DataKinds kinds) noexcept
{
    // Nothing is sent for an empty set, for a closed connection, or for a database file.
    if (kinds == DataKinds() || !db.isOpen() || !DbEngine::isServer(db))
        return;
    try {
        // The channel and the payload are bound as parameters rather than spliced into the SQL.
        Sql::exec(db, QStringLiteral("SELECT pg_notify(?, ?)"),
                  {QString::fromLatin1(kChannel), payload(kinds)});
    } catch (const DbError& e) {
        // The data are written; the others see them at their next look instead.
        qWarning("change notice not sent: %s", qUtf8Printable(e.message()));
    } catch (const std::exception& e) {
        qWarning("change notice not sent: %s", e.what());
    }
}

QString ChangeNotifier::payload(DataKinds kinds)
{
    QStringList names;
    // Names follow kNames' order whatever the flag order; for example, Events|Staff gives
    // "staff,events".
    for (const auto& [kind, name] : kNames)
        if (kinds.testFlag(kind))
            names << QString::fromLatin1(name);
    return names.join(QLatin1Char(','));
}

DataKinds ChangeNotifier::parse(const QString& payload)
{
    DataKinds kinds;
    for (const QString& part : payload.split(QLatin1Char(','), Qt::SkipEmptyParts))
        for (const auto& [kind, name] : kNames)
            if (part.trimmed() == QLatin1String(name))
                kinds |= kind;
    // Parts are trimmed, so "staff, passes" reads both. "staff,bogus" gives Staff, while "bogus"
    // alone gives all().
    return kinds == DataKinds() ? all() : kinds;
}

DataKinds ChangeNotifier::all()
{
    DataKinds kinds;
    for (const auto& [kind, name] : kNames)
        kinds |= kind;
    return kinds;
}
