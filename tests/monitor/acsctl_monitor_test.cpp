/*
 * Runs the acsctl command-line tool as a child process against the driver service the fixture
 * starts, and checks its exit codes and printed lines. SetUp starts the driver and keeps its
 * computer name, and every run passes that name with --computer so it reaches this service. lineOf
 * picks one controller's line out of the output. The poll cases run in order on the same service,
 * so the fault one case turns on is still on in the next.
 */
#include <QProcess>
#include <gtest/gtest.h>

#include "monitor/monitorfixture.h"

// acsctl poll and send-time against the real driver service.
namespace {

struct CtlResult
{
    int code = -1;
    QString out;
};

class AcsctlMonitor : public MonitorTest
{
protected:
    void SetUp() override
    {
        MonitorTest::SetUp();
        startDriver();
        m_computer = m_driver->computer();
    }
    // Runs one acsctl command with the test home and the driver's computer, blocks up to 60
    // seconds, and returns the exit code with standard output read as UTF-8.
    CtlResult acsctl(const QString& command)
    {
        QProcess p;
        p.setProgram(TempHome::binDir() + QStringLiteral("/acsctl"));
        p.setArguments({QStringLiteral("--home"), m_home.path(), command,
                        QStringLiteral("--computer"), m_computer});
        p.start();
        p.waitForFinished(60000);
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput())};
    }
    static QString lineOf(const QString& out, int number)
    {
        // The number is right-aligned in a field of five. For example, 3 gives the word, a space,
        // four spaces, 3 and a trailing space. A line that does not start this way is skipped, and
        // an empty string comes back when none matches.
        const QString head = QStringLiteral("контроллер %1 ").arg(number, 5);
        for (const QString& line : out.split(QLatin1Char('\n')))
            if (line.startsWith(head))
                return line;
        return {};
    }

    QString m_computer;
};

TEST_F(AcsctlMonitor, PollPrintsEveryControllerAndFailsOnAFaultOrAlarm)
{
    struct Case
    {
        QString control; // what the service is told first
        int code;
        int number;
        QString shows;
    };
    // An empty control sends nothing first. Exit code 1 goes with a controller in fault, and the
    // fourth case turns off the fault the third turned on.
    const QList<Case> cases = {
        {QString(), 0, 3, QStringLiteral("Норма,нет событий")},
        {QStringLiteral("present 1 1 12 345"), 0, 1, QStringLiteral("Норма,есть события")},
        {QStringLiteral("fault 3 on"), 1, 3, QStringLiteral("Сбой")},
        {QStringLiteral("fault 3 off"), 0, 3, QStringLiteral("Норма")},
    };
    for (const Case& c : cases) {
        if (!c.control.isEmpty())
            control1(c.control);
        const CtlResult r = acsctl(QStringLiteral("poll"));
        EXPECT_EQ(r.code, c.code) << c.control.toStdString() << r.out.toStdString();
        // Five controller lines are expected in every case, whether faulty or not.
        EXPECT_EQ(r.out.count(QStringLiteral("контроллер ")), 5) << r.out.toStdString();
        EXPECT_TRUE(lineOf(r.out, c.number).contains(c.shows)) << r.out.toStdString();
        EXPECT_TRUE(lineOf(r.out, c.number).contains(QStringLiteral("режим ")))
            << r.out.toStdString();
    }
}

TEST_F(AcsctlMonitor, SendTimeSaysTheTimeWasSent)
{
    const CtlResult sent = acsctl(QStringLiteral("send-time"));
    EXPECT_EQ(sent.code, 0);
    EXPECT_TRUE(sent.out.contains(QStringLiteral("Текущее время передано в аппаратуру")));
    // Without a service the command line starts one on this computer: a bad port is refused.
    QProcess p;
    p.setProgram(TempHome::binDir() + QStringLiteral("/acsctl"));
    p.setArguments({QStringLiteral("--home"), m_home.path(), QStringLiteral("send-time"),
                    QStringLiteral("--port"), QStringLiteral("0")});
    p.start();
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 2);
}

} // namespace
