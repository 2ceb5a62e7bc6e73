/*
 * Checks the operator-list report end to end. It creates a database in a temporary home, adds two
 * operators through Operators and reads the list back. OperatorListReport::fill lays that list
 * out, and the report is written to PDF. The external pdftotext tool turns the PDF back into text,
 * which is searched for the title, the organization, the total, each operator's rights line and
 * the password.
 */
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "admin/ui/operatorlistreport.h"
#include "app/operators.h"
#include "common/ui/reportengine.h"
#include "database/dbcreator.h"
#include "database/dbengine.h"
#include "support/scriptedmessageservice.h"
#include "support/temphome.h"

namespace {

// Runs pdftotext with output "-" so the text comes back on standard output. -layout keeps each
// table row on one line, which lineOf below relies on. On a timeout after 30 seconds or a nonzero
// exit the result is empty, so the content checks fail instead of hanging.
QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

// The operator list of a real database, written to PDF and read back as text.
TEST(OperatorListReport, RealDatabaseToPdfShowsNamesAndRightsButNoPassword)
{
    // A missing tool skips the test, since the PDF cannot be read back without it.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    TempHome home;
    ScriptedMessageService messages;
    const QString dir = home.makeDir(QStringLiteral("db"));
    ASSERT_TRUE(CreateDatabaseFiles(QStringLiteral("SCD77"), dir));
    QList<OperatorRecord> list;
    {
        // The connection lives only inside this block; only list leaves it, and the report is
        // built after the connection is gone.
        ScopedConnection conn(QStringLiteral("report"), dir);
        Operators ops(conn.db());
        // The existing operators are loaded before add, the same order the startup tests keep
        // before add or findByName.
        ops.GetZNList();
        ops.add(QStringLiteral("секрет123"), QStringLiteral("Петров"), QStringLiteral("S S    4"));
        ops.add(QStringLiteral("x"), QStringLiteral("Сидорова"), QStringLiteral("       "));
        list = ops.list();
    }
    ReportEngine report;
    OperatorListReport::fill(report, list, QStringLiteral("ООО Охрана"));
    const QString pdf = home.file(QStringLiteral("operators.pdf"));
    ASSERT_TRUE(report.writePdf(pdf));

    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Список пользователей системы")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("ООО Охрана")));
    // The expected total is list.size(), so it counts the admin row the new database already holds
    // as well as the two operators added here.
    EXPECT_TRUE(text.contains(QStringLiteral("Всего пользователей: %1").arg(list.size())));
    const QStringList lines = text.split(QLatin1Char('\n'));
    auto lineOf = [&](const QString& name) {
        for (const QString& l : lines)
            if (l.contains(name))
                return l;
        return QString();
    };
    EXPECT_TRUE(lineOf(QStringLiteral("Петров"))
                    .contains(QStringLiteral("Работа с базами данных, Управление")));
    // "S S    4" grants only tags 1 and 3 (see RightsAndStartSubsystemFromTheRightsString), so a
    // subsystem outside those must not appear on Петров's line.
    EXPECT_FALSE(lineOf(QStringLiteral("Петров")).contains(QStringLiteral("Персонал")));
    EXPECT_TRUE(lineOf(QStringLiteral("Сидорова")).contains(QStringLiteral("нет доступа")));
    EXPECT_TRUE(lineOf(QStringLiteral("admin")).contains(QStringLiteral("все подсистемы")));
    // The password given to add must never reach the printed report.
    EXPECT_FALSE(text.contains(QStringLiteral("секрет123")));
}
