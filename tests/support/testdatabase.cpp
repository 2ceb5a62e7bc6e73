/*
 * Creates the alias's database on the engine under test, either in the server database TempHome
 * made or in a db directory inside the home; opening goes through the alias alone.
 */
#include "support/testdatabase.h"

#include "database/dbcreator.h"
#include "database/dbengine.h"
#include "support/temphome.h"

bool CreateTestDatabase(const TempHome& home, const QString& alias)
{
    if (TempHome::serverEngine())
        return CreateServerDatabase(alias, home.server());
    return CreateDatabaseFiles(alias, home.makeDir(QStringLiteral("db")));
}

QSqlDatabase OpenTestDatabase(const QString& connection, const QString& alias)
{
    return DbEngine::openAlias(connection, alias);
}
