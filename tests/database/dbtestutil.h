#pragma once

#include <QSqlDatabase>
#include <QString>

#include "database/dbcreator.h"
#include "database/dbengine.h"
#include "support/scriptedmessageservice.h"
#include "support/temphome.h"

// A fresh home with a new database in <home>/db and an open connection on it.
struct NewDatabase
{
    TempHome home;
    ScriptedMessageService msg;
    QString dir;
    bool created = false;

    NewDatabase() : dir(home.makeDir(QStringLiteral("db")))
    {
        created = CreateDatabaseFiles(QStringLiteral("SCD77"), dir);
    }
    ~NewDatabase() { DbEngine::close(QStringLiteral("test")); }

    QSqlDatabase open() { return DbEngine::openDirectory(QStringLiteral("test"), dir); }
    void closeConnection() { DbEngine::close(QStringLiteral("test")); }
};
