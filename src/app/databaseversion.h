#pragma once

#include <QSqlDatabase>
#include <QString>

// The version of the open database as "major.minor", from the constant VERSION (LIST_EL, kind
// CONST): major in the high 16 bits of BASE, minor in the low 16. A database without the constant
// or with BASE null predates it and is "77.0". Empty when there is no open database, the query
// fails or BASE is not a number: then the version is unknown and nothing is claimed.
QString DatabaseVersion(const QSqlDatabase& db);
// The "major.minor" text of a stored BASE value.
QString DatabaseVersionText(quint32 base);
