/*
 * Builds each staff test's fresh database in the temporary home on connection "staff" and seeds
 * one department, one position and the lowest existing CHEM_ID. person() saves records tied to
 * those three values.
 */
#include "stafffixture.h"

#include "controllers/dmf.h"
#include "database/dbengine.h"
#include "database/lists.h"
#include "database/sqlexec.h"
#include "staff/staffrepository.h"

void StaffTest::SetUp()
{
    // An ASSERT failure returns from SetUp, leaving the later members at their defaults.
    ASSERT_FALSE(m_home.createDatabase().isEmpty());
    m_db = m_home.openDatabase(QStringLiteral("staff"));
    m_depart = listItem(QStringLiteral("DEPART"), QStringLiteral("Охрана труда"));
    m_ocupate = listItem(QStringLiteral("OCUPATES"), QStringLiteral("Инженер"));
    m_chem = scalar(QStringLiteral("SELECT MIN(CHEM_ID) FROM CHEMS")).toInt();
    // MIN over an empty CHEMS gives null, which toInt turns into 0.
    ASSERT_NE(m_chem, 0);
}

void StaffTest::TearDown()
{
    // The handle is released before closing so no open copy of the connection remains.
    m_db = QSqlDatabase();
    DbEngine::close(QStringLiteral("staff"));
}

int StaffTest::listItem(const QString& code, const QString& name)
{
    Lists lists(m_db);
    // Finds the list head by its code and adds the item under its global; the new item's id is
    // returned.
    return lists.addItem(lists.headByCode(code)->global, 1, QVariant(), name, QVariant());
}

int StaffTest::person(const QString& last, const QString& first, const QString& patronymic)
{
    StaffRecord r;
    r.lastName = last;
    r.firstName = first;
    r.patronymic = patronymic;
    r.depart = m_depart;
    r.ocupate = m_ocupate;
    r.chem = m_chem;
    return StaffRepository(m_db).save(r);
}

int StaffTest::device(TDMF& dmf, int code, const QString& name)
{
    NewDevice d;
    d.code = QString::number(code);
    d.name = name;
    d.type = 151;
    d.reader = 123;
    d.cardCap = 2000;
    return dmf.AddDevice(d);
}

QVariant StaffTest::scalar(const QString& sql, const QVariantList& params)
{
    return Sql::scalar(m_db, sql, params);
}

int StaffTest::count(const QString& sql, const QVariantList& params)
{
    return scalar(sql, params).toInt();
}
