/*
 * Supplies the rights fixture's helpers. SetUp snapshots the global startup state before granting
 * the device subsystem right and naming the operator, and TearDown copies the snapshot back, so no
 * later test inherits either change. The helpers write straight into STAFF_LIST, CARD_LIST and
 * TZONE on m_db, add controllers through TDMF and issue passes through PassRepository. The
 * remaining helpers read ACCS, ZONENO and VALID back.
 */
#include "rights_fixture.h"

#include "controllers/dmf.h"
#include "database/sqlexec.h"
#include "staff/passrepository.h"

void RightsTest::SetUp()
{
    StaffTest::SetUp();
    // The copy is taken after the base setup but before the two changes below, so TearDown
    // restores exactly the state the base fixture left.
    m_saved = StartupState::instance();
    StartupState::instance().SubsystemRights[TagDevice] = true;
    StartupState::instance().OperatorName = QStringLiteral("Тестов");
}

void RightsTest::TearDown()
{
    StartupState::instance() = m_saved;
    StaffTest::TearDown();
}

int RightsTest::device(int code, const QString& name, int type, const QVariant& reader)
{
    NewDevice d;
    d.code = QString::number(code);
    d.name = name;
    d.type = type;
    d.reader = reader;
    d.cardCap = 2000;
    return TDMF(m_db).AddDevice(d);
}

void RightsTest::grant(int device, int staff, int accs, int zone)
{
    Sql::exec(m_db,
              QStringLiteral("INSERT INTO STAFF_LIST (DEVICE, STAFF, ACCS, ZONENO) VALUES (?, ?, "
                             "?, ?)"),
              {device, staff, accs, zone});
}

void RightsTest::loaded(int device, int card, int accs, int zone)
{
    Sql::exec(m_db,
              QStringLiteral("INSERT INTO CARD_LIST (DEVICE, CARD, ACCS, ZONENO) VALUES (?, ?, ?, "
                             "?)"),
              {device, card, accs, zone});
}

void RightsTest::zone(int device, int zoneNo)
{
    // Each schedule gets a generated name built from its number, so zones of one device stay
    // distinguishable.
    Sql::exec(m_db, QStringLiteral("INSERT INTO TZONE (DEVICE_ID, ZONENO, NAME) VALUES (?, ?, ?)"),
              {device, zoneNo, QStringLiteral("График %1").arg(zoneNo)});
}

int RightsTest::pass(int staff, int number, int series)
{
    NewPass p;
    p.number = number;
    p.series = series;
    p.date0 = QDate(2026, 1, 1);
    p.date1 = QDate(2026, 12, 31);
    return PassRepository(m_db).issue(staff, p);
}

bool RightsTest::valid(int card)
{
    return scalar(QStringLiteral("SELECT VALID FROM CARDS WHERE CARD_ID = ?"), {card}).toBool();
}

int RightsTest::accs(int device, int staff)
{
    const QVariant v =
        scalar(QStringLiteral("SELECT ACCS FROM STAFF_LIST WHERE DEVICE = ? AND STAFF = ?"),
               {device, staff});
    // A missing right yields an invalid QVariant and is reported as -1, which keeps a deleted
    // right apart from category 0.
    return v.isValid() ? v.toInt() : -1;
}

int RightsTest::zoneOf(int device, int staff)
{
    return scalar(QStringLiteral("SELECT ZONENO FROM STAFF_LIST WHERE DEVICE = ? AND STAFF = ?"),
                  {device, staff})
        .toInt();
}
