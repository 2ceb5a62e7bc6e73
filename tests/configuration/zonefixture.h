/*
 * Base fixture for the configuration tests. Each test gets a new database in a temporary home,
 * opened as the "config" connection and handed to a TDMF. Helpers insert controllers through TDMF,
 * and insert people and rights straight into STAFF and STAFF_LIST. rows() and count() turn query
 * results into strings and integers for tests to compare.
 */
#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <gtest/gtest.h>

#include "controllers/dmf.h"
#include "database/sqlexec.h"
#include "support/scriptedmessageservice.h"
#include "support/temphome.h"

// A fresh database of the engine under test, with helpers to make devices, people and rights.
class ConfigFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_home.createDatabase().isEmpty());
        m_db = m_home.openDatabase(QStringLiteral("config"));
        ASSERT_TRUE(m_db.isOpen());
        m_dmf.setDatabase(m_db);
    }
    void TearDown() override
    {
        // Detaches TDMF first, then drops the fixture's handle, so removeDatabase finds the
        // connection unused.
        m_dmf.setDatabase(QSqlDatabase());
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("config"));
    }

    int device(const QString& code, const QString& name)
    {
        // Only code and name vary; the other fields are fixed values shared by every test device.
        // The id returned by AddDevice is what other helpers take as a device.
        NewDevice d;
        d.code = code;
        d.name = name;
        d.type = 151;
        d.reader = 123;
        d.cardCap = 2000;
        return m_dmf.AddDevice(d);
    }
    int person(const QString& last, const QString& first = QString())
    {
        // The person's id comes from TDMF's NextProductId rather than from the table.
        const int id = m_dmf.NextProductId();
        Sql::exec(m_db,
                  QStringLiteral("INSERT INTO STAFF (STAFF_ID, LAST_NAME, FIRST_NAME) VALUES "
                                 "(?, ?, ?)"),
                  {id, last, first});
        return id;
    }
    void grant(int dev, int staff, int accs, int zone)
    {
        // Written straight into STAFF_LIST without going through TDMF, so a test starts from
        // exactly these rows.
        Sql::exec(m_db,
                  QStringLiteral("INSERT INTO STAFF_LIST (DEVICE, STAFF, ACCS, ZONENO) VALUES "
                                 "(?, ?, ?, ?)"),
                  {dev, staff, accs, zone});
    }
    // Rows as "a b c" texts ("-" for null).
    QStringList rows(const QString& sql, const QVariantList& params = {})
    {
        QStringList out;
        QSqlQuery q = Sql::exec(m_db, sql, params);
        while (q.next()) {
            QStringList cols;
            for (int i = 0; i < q.record().count(); ++i)
                cols << (q.value(i).isNull() ? QStringLiteral("-") : q.value(i).toString());
            out << cols.join(QLatin1Char(' '));
        }
        return out;
    }
    int count(const QString& sql, const QVariantList& params = {})
    {
        return Sql::scalar(m_db, sql, params).toInt();
    }
    // NAMEOUT as text; the zone tests read "1" after an edit and "0" after the zones are loaded.
    QString nameOut(int dev)
    {
        return Sql::scalar(m_db, QStringLiteral("SELECT NAMEOUT FROM DEVICES WHERE DEVICE_ID = ?"),
                           {dev})
            .toString();
    }

    TempHome m_home;
    // The zone tests read its texts() to require that loading zones produced no messages.
    ScriptedMessageService m_msg;
    QSqlDatabase m_db;
    TDMF m_dmf;
};
