/*
 * Tests the server dialect: mapping SQLSTATE codes through DbErrorKind to the operator's error
 * classes, turning connection strings into server aliases, and, on a server run, the table check,
 * case-blind Cyrillic uniqueness, busy locks, counters shared between connections, and exclusive
 * access. classOf runs a callable and returns the class of the DbError it throws, or 0 if it
 * throws none. REQUIRE_SERVER skips a test unless TempHome::serverEngine() reports a server run.
 * The first two tests need no server and always run.
 */
#include <gtest/gtest.h>

#include "database/aliasregistry.h"
#include "database/classifydberror.h"
#include "database/lists.h"
#include "database/postgresdialect.h"
#include "database/sqlexec.h"
#include "database/tablecheck.h"
#include "dbtestutil.h"

namespace {
int classOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const DbError& e) {
        return ClassifyDbError(e);
    }
    return 0;
}

// The macro expands to an unbraced if statement, so it must stand alone as a statement at the top
// of a test body.
#define REQUIRE_SERVER()                                                                           \
    if (!TempHome::serverEngine())                                                                 \
    GTEST_SKIP() << "needs ACS_TEST_ENGINE=postgres and a server (pg_virtualenv)"
} // namespace

// The server's SQLSTATE through the dialect's kind to the operator's class.
TEST(PostgresDialect, SqlStatesThroughKindsToClasses)
{
    // Each case pairs a SQLSTATE with the kind the dialect must give it and the class
    // ClassifyDbError derives from that kind. Four different states all map to Busy (19), and
    // states with no mapping, including the empty one, fall to General (22).
    struct Case
    {
        const char* state;
        DbErrorKind kind;
        int cls;
    } cases[] = {
        {"23505", DbErrorKind::Duplicate, 11},    {"40P01", DbErrorKind::Busy, 19},
        {"55P03", DbErrorKind::Busy, 19},         {"55006", DbErrorKind::Busy, 19},
        {"40001", DbErrorKind::Busy, 19},         {"42501", DbErrorKind::AccessDenied, 12},
        {"28P01", DbErrorKind::AccessDenied, 12}, {"28000", DbErrorKind::AccessDenied, 12},
        {"53100", DbErrorKind::DiskFull, 10},     {"XX001", DbErrorKind::Corrupt, 2},
        {"XX002", DbErrorKind::CorruptIndex, 6},  {"25006", DbErrorKind::ReadOnly, 14},
        {"3D000", DbErrorKind::NotFound, 21},     {"08006", DbErrorKind::NotFound, 21},
        {"08001", DbErrorKind::NotFound, 21},     {"58P01", DbErrorKind::FileDenied, 16},
        {"42P01", DbErrorKind::General, 22},      {"23502", DbErrorKind::General, 22},
        {"", DbErrorKind::General, 22},
    };
    PostgresDialect pg;
    for (const Case& c : cases) {
        // Only the state varies: every entry carries the same message and code 0, and its kind is
        // set before it is wrapped in a DbError.
        DbErrorEntry e(0, QStringLiteral("server message"), QString::fromLatin1(c.state));
        e.kind = pg.classify(e);
        EXPECT_EQ(e.kind, c.kind) << c.state;
        EXPECT_EQ(ClassifyDbError(DbError({e})), c.cls) << c.state;
    }
}

TEST(PostgresDialect, ConnectionStringsGiveServerAliases)
{
    AliasDef a;
    QString why;
    ASSERT_TRUE(AliasDef::fromConnectionString(
        "host=db.local port=5433 dbname=acs user=op sslmode=require", &a, &why));
    EXPECT_EQ(a.driver, "POSTGRES");
    EXPECT_EQ(a.host, "db.local");
    EXPECT_EQ(a.port, 5433);
    EXPECT_EQ(a.database, "acs");
    EXPECT_EQ(a.user, "op");
    EXPECT_EQ(a.sslMode, "require");
    // location() joins host, port and database as host:port/database.
    EXPECT_EQ(a.location(), "db.local:5433/acs");

    struct Bad
    {
        const char* text;
        const char* reason;
    } bad[] = {
        {"host=h dbname=acs password=secret", "Пароль не хранится"},
        {"host=h port=x dbname=acs", "Неверный номер порта"},
        {"host=h user=u", "dbname"},
        {"host=h dbname=acs colour=red", "Неизвестный параметр"},
    };
    for (const Bad& b : bad) {
        EXPECT_FALSE(AliasDef::fromConnectionString(b.text, &a, &why)) << b.text;
        EXPECT_TRUE(why.contains(QString::fromUtf8(b.reason)))
            << b.text << " " << why.toStdString();
    }

    // Written and read back without a password.
    TempHome home;
    // The registry file sits in the temporary home, and the round trip below shows a server alias
    // written and read back with its user.
    AliasRegistry reg(home.file("aliases.ini"));
    AliasDef s;
    ASSERT_TRUE(AliasDef::fromConnectionString("host=h port=6000 dbname=d user=u", &s, &why));
    ASSERT_TRUE(reg.setServer("SRV", s));
    const AliasDef back = reg.alias("SRV");
    EXPECT_TRUE(back.isServer());
    EXPECT_EQ(back.location(), "h:6000/d");
    EXPECT_EQ(back.user, "u");
}

TEST(PostgresServer, CreatedDatabasePassesTheTableCheckAndSortsCyrillicWithoutCase)
{
    REQUIRE_SERVER();
    NewDatabase t;
    ASSERT_TRUE(t.created) << t.msg.texts().join('\n').toStdString();
    QSqlDatabase db = DbEngine::openAlias("test", "SCD77");
    EXPECT_EQ(DbEngine::dialect(db).name(), "POSTGRES");
    QString message;
    EXPECT_TRUE(CheckExistTables77(db, message)) << message.toStdString();
    QString detail;
    EXPECT_TRUE(DbEngine::collationOk(db, &detail)) << detail.toStdString();

    // Names compare without case: a second "иванов" is a duplicate of "Иванов".
    Sql::exec(db, "CREATE TABLE T (A TEXT COLLATE cyr_nocase)");
    Sql::exec(db, "CREATE UNIQUE INDEX T_A ON T (A)");
    Sql::exec(db, "INSERT INTO T VALUES (?)", {QStringLiteral("Иванов")});
    EXPECT_EQ(
        classOf([&] { Sql::exec(db, "INSERT INTO T VALUES (?)", {QStringLiteral("иВАНОВ")}); }),
        11);
    EXPECT_EQ(
        Sql::scalar(db, "SELECT COUNT(*) FROM T WHERE A = ?", {QStringLiteral("ИВАНОВ")}).toInt(),
        1);

    // The full page check is not available on a server and never says "sound".
    EXPECT_THROW(DbEngine::dialect(db).integrityProblems(db), DbError);
}

TEST(PostgresServer, LockedTableIsBusyAndCountersNeverRepeat)
{
    REQUIRE_SERVER();
    NewDatabase t;
    ASSERT_TRUE(t.created);
    QSqlDatabase db = t.open();
    QSqlDatabase other = t.open("other");
    SqlDialect& d = DbEngine::dialect(other);
    // other opens a write transaction and locks ADM, so db's insert inside its own write session
    // fails as busy, class 19.
    d.beginWrite(other);
    d.lockTable(other, "ADM");
    EXPECT_TRUE(d.inTransaction(other));
    {
        const auto session = DbEngine::dialect(db).writeSession(db, 0);
        EXPECT_EQ(
            classOf([&] { Sql::exec(db, "INSERT INTO ADM (PARENT, OBJ, EL) VALUES (1, 2, 3)"); }),
            19);
    }
    // The rollback ends other's transaction, which inTransaction must now report.
    Sql::exec(other, "ROLLBACK");
    EXPECT_FALSE(d.inTransaction(other));

    // Two connections drawing identifiers in turn never get the same one.
    Lists a(db), b(other);
    QSet<int> seen;
    // The two connections draw identifiers alternately; each of the 40 values must be new.
    for (int i = 0; i < 20; ++i) {
        const int x = a.NextProductId();
        const int y = b.NextProductId();
        EXPECT_FALSE(seen.contains(x));
        seen.insert(x);
        EXPECT_FALSE(seen.contains(y));
        seen.insert(y);
    }

    // Exclusive access is one connection's at a time.
    EXPECT_TRUE(PostgresDialect::tryExclusive(db));
    EXPECT_FALSE(PostgresDialect::tryExclusive(other));
    PostgresDialect::releaseExclusive(db);
    EXPECT_TRUE(PostgresDialect::tryExclusive(other));
    PostgresDialect::releaseExclusive(other);
    other = QSqlDatabase();
    DbEngine::close("other");
}
