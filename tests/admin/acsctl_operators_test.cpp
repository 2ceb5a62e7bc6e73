/*
 * Runs the acsctl tool on an admin database. Listing operators must show names and rights but no
 * password or hash. The passwd command sets a password read from standard input and leaves an
 * audit line with the OS user and host. An unknown name or a missing name must fail.
 */
#include <QProcess>
#include <QSysInfo>
#include <pwd.h>
#include <unistd.h>

#include "adminarea.h"
#include "app/operators.h"
#include "database/dbengine.h"
#include "support/acsctlrun.h"

namespace {
AcsctlRun acsctl(const QString& home, const QStringList& args, const QByteArray& input = {})
{
    return runAcsctl(home, args, input);
}
} // namespace

// The administrator's way back in: the operators with their rights (never a password), and a
// new password for one of them read from standard input.
TEST_F(AdminArea, AcsctlListsOperatorsAndSetsAPassword)
{
    addOperator(dbDir, QStringLiteral("Иванов"), QStringLiteral("секрет"),
                QStringLiteral("S  S   4"));
    // Closes the test connection before the separate acsctl process opens the same database.
    DbEngine::close(QStringLiteral("test_db"));

    const AcsctlRun list = acsctl(home.path(), {QStringLiteral("operators")});
    ASSERT_EQ(list.code, 0) << list.err.toStdString();
    const QStringList lines = list.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << list.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("admin ")));
    // The admin line ends with all seven rights, while the added operator shows only 1 and 4.
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("1,2,3,4,5,6,7")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Иванов ")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("  1,4")));
    EXPECT_FALSE(list.out.contains(QStringLiteral("$argon2"))) << list.out.toStdString();
    EXPECT_FALSE(list.out.contains(QStringLiteral("секрет")));

    const AcsctlRun set =
        acsctl(home.path(), {QStringLiteral("passwd"), QStringLiteral("ADMIN")}, "Новый пароль\n");
    ASSERT_EQ(set.code, 0) << set.err.toStdString();
    {
        Operators ops(dbAt(dbDir));
        const auto admin = ops.findByName(QStringLiteral("admin"));
        ASSERT_TRUE(admin);
        // A check with different letter case still succeeds, so the password comparison ignores
        // case. An empty password is refused.
        EXPECT_TRUE(ops.checkPassword(*admin, QStringLiteral("новый ПАРОЛЬ")));
        EXPECT_FALSE(ops.checkPassword(*admin, QString()));
    }
    DbEngine::close(QStringLiteral("test_db"));
    // The reset leaves a trace: who ran it, on which computer.
    const AcsctlRun audit = acsctl(home.path(), {QStringLiteral("audit")});
    ASSERT_EQ(audit.code, 0) << audit.err.toStdString();
    const passwd* pw = ::getpwuid(::geteuid());
    ASSERT_NE(pw, nullptr);
    const QString who = QStringLiteral("acsctl:") + QString::fromLocal8Bit(pw->pw_name) +
                        QLatin1Char('@') + QSysInfo::machineHostName();
    // Looks for one audit line that names the OS user and host, the administrator-command kind and
    // the changed user.
    const QStringList trail = audit.out.split(QLatin1Char('\n'));
    EXPECT_TRUE(std::any_of(trail.begin(), trail.end(), [&](const QString& line) {
        return line.contains(who) && line.contains(QStringLiteral("Команда администратора")) &&
               line.contains(QStringLiteral("Изменен пароль пользователя \"admin\""));
    })) << audit.out.toStdString();
    // Signing in through the application with the new password shows that the change took effect.
    ASSERT_TRUE(start(QStringLiteral("admin"), QStringLiteral("Новый пароль")));
    EXPECT_EQ(state.OperatorName, QStringLiteral("admin"));

    const AcsctlRun unknown =
        acsctl(home.path(), {QStringLiteral("passwd"), QStringLiteral("Никто")}, "x\n");
    EXPECT_NE(unknown.code, 0);
    EXPECT_TRUE(unknown.err.contains(QStringLiteral("Никто")));
    // passwd without a name exits with code 2, apart from the nonzero code for an unknown
    // operator.
    EXPECT_EQ(acsctl(home.path(), {QStringLiteral("passwd")}).code, 2);
}
