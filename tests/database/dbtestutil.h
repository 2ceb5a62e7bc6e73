#pragma once

#include <QSqlDatabase>
#include <QString>

#include "database/dbcreator.h"
#include "database/dbengine.h"
#include "database/tablecheck.h"
#include "support/scriptedmessageservice.h"
#include "support/temphome.h"

// A fresh home with a new database in <home>/db (or in the home's server database with
// ACS_TEST_ENGINE=postgres) and an open connection on it.
struct NewDatabase
{
    TempHome home;
    ScriptedMessageService msg;
    QString dir;
    bool created = false;

    NewDatabase() : dir(home.makeDir(QStringLiteral("db")))
    {
        created = TempHome::serverEngine()
                      ? CreateServerDatabase(QStringLiteral("SCD77"), home.server())
                      : CreateDatabaseFiles(QStringLiteral("SCD77"), dir);
    }
    ~NewDatabase() { DbEngine::close(QStringLiteral("test")); }

    QSqlDatabase open() { return open(QStringLiteral("test")); }
    // Another connection on the same database.
    QSqlDatabase open(const QString& connection)
    {
        return TempHome::serverEngine() ? DbEngine::openServer(connection, home.server())
                                        : DbEngine::openDirectory(connection, dir);
    }
    void closeConnection() { DbEngine::close(QStringLiteral("test")); }

    // The table check of the start-up: by directory on SQLite, on a connection on a server.
    bool checkTables(QString& message)
    {
        if (!TempHome::serverEngine())
            return CheckExistTables77(dir, message);
        const QString name = DbEngine::uniqueConnectionName(QStringLiteral("check"));
        bool ok = false;
        {
            const QSqlDatabase db = open(name);
            ok = CheckExistTables77(db, message);
        }
        DbEngine::close(name);
        return ok;
    }
    int checkFields(const QString& table, QString& message, const QString& description,
                    const QString& fieldList)
    {
        if (!TempHome::serverEngine())
            return CheckFields(dir, table, message, description, fieldList);
        return CheckFields(open(QStringLiteral("fields")), table, message, description, fieldList);
    }
};
