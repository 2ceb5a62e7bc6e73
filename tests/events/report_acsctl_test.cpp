/*
 * Runs the acsctl tool's report subcommand against the fixture's database and checks its exit
 * codes, its console output and the PDFs it writes. SetUp stores one department, one device and
 * two people, each with one event in the same week, and keeps the ids that the person and device
 * reports need. report() prepends "report", runs the tool in the fixture's home folder and returns
 * the code with merged output. pdfText() reads a written PDF back through pdftotext. The tests
 * cover reports that succeed, requests refused with code 1 (no data or an unwritable target) or
 * code 2 (bad arguments or filter), and targets that must be left untouched.
 */
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "events/eventsfixture.h"
#include "support/acsctlrun.h"

// acsctl report on the fixture's database: the printed reports written to PDF.
namespace {

// waitForFinished uses Qt's default 30-second limit; if pdftotext cannot start, the output is
// simply empty, so callers check for the tool first.
QString pdfText(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput());
}

class ReportCommand : public EventsTest
{
protected:
    void SetUp() override
    {
        EventsTest::SetUp();
        const int dep = depart(QStringLiteral("Охрана"));
        const int dev = device(QStringLiteral("Проходная"));
        int c1 = 0, c2 = 0;
        // The apostrophe in the surname exercises quoting in the --filter expression, where it
        // must be doubled.
        const int a = person(QStringLiteral("О'Брайен"), QStringLiteral("Пат"), dep, 9, &c1);
        const int b = person(QStringLiteral("Иванов"), QStringLiteral("Иван"), dep, 10, &c2);
        // Kept for the --staff and --device arguments of the per-subject reports.
        m_ivanov = b;
        m_device = dev;
        event(QDate(2024, 12, 2), QTime(9, 15), dev, c1, a, 102, 9);
        event(QDate(2024, 12, 3), QTime(8, 0), dev, c2, b, 102, 10);
    }
    AcsctlRun report(const QStringList& args)
    {
        // Merged output lets every test search r.out for both success and error messages.
        return runAcsctl(m_home.path(), QStringList{QStringLiteral("report")} + args, {},
                         AcsctlRun::Merged);
    }
    int m_ivanov = 0;
    int m_device = 0;
};

} // namespace

TEST_F(ReportCommand, FilteredJournalReportIsWrittenAsPdf)
{
    const QString pdf = m_home.file(QStringLiteral("journal.pdf"));
    const AcsctlRun r = report({"journal-dates", "--from", "01.12.2024", "--to", "08.12.2024",
                                "--filter", "(STAFF_NAME='О''Брайен Пат')", "--pdf", pdf});
    // The exit code and row count are checked before the pdftotext skip, so they still run on
    // machines without the tool.
    ASSERT_EQ(r.code, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("строк: 1"))) << r.out.toStdString();
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("О'Брайен Пат"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Иванов")));
    // The expected text must appear somewhere in the filtered report's PDF.
    EXPECT_TRUE(text.contains(QStringLiteral("Без имени")));

    const QString staff = m_home.file(QStringLiteral("staff.pdf"));
    ASSERT_EQ(report({"staff-list", "--pdf", staff}).code, 0);
    EXPECT_TRUE(pdfText(staff).contains(QStringLiteral("Иванов Иван")));

    // A person's, a controller's and a card report name their subject.
    struct Case
    {
        QStringList args;
        QString says;
    } cases[] = {
        {{"person-dates", "--staff", QString::number(m_ivanov)}, "Иванов Иван (Охрана)"},
        {{"device-events", "--device", QString::number(m_device)}, "О'Брайен Пат"},
        {{"staff-card", "--staff", QString::number(m_ivanov)}, "Учетная карточка сотрудника"},
    };
    for (const Case& c : cases) {
        // Every case writes to the same file, so each run replaces the previous case's PDF.
        const QString file = m_home.file(QStringLiteral("one.pdf"));
        QStringList args = c.args;
        // Only period reports get --from/--to; staff- reports refuse a period, as the staff-list
        // case in the next test shows with exit code 2.
        if (!c.args.first().startsWith("staff-"))
            args << QStringList{"--from", "01.12.2024", "--to", "08.12.2024"};
        const AcsctlRun r = report(args + QStringList{"--pdf", file});
        ASSERT_EQ(r.code, 0) << r.out.toStdString();
        EXPECT_TRUE(pdfText(file).contains(c.says)) << c.args.join(' ').toStdString();
    }
}

// Code 1 means the report had nothing to print; code 2 means the arguments, period or filter were
// rejected before any query. Either way no PDF may be created.
TEST_F(ReportCommand, EmptyReportsBadFiltersAndUnknownNamesFail)
{
    struct Case
    {
        QStringList args;
        int code;
        QString says;
    } cases[] = {
        {{"access"}, 1, "Нет данных для отчета: В устройствах  нет пропусков"},
        {{"staff-rights"}, 1, "Нет сотрудников с правами доступа"},
        {{"journal-dates", "--from", "01.12.2024", "--to", "08.12.2024", "--filter",
          "(NO_SUCH='1')"},
         2,
         "Не удалось применить фильтр"},
        {{"journal-dates", "--from", "09.12.2024", "--to", "08.12.2024"},
         2,
         "Дата начала периода д.б. не больше Даты конца периода"},
        {{"journal-dates"}, 2, "usage: acsctl report"},
        {{"device-dates", "--from", "01.12.2024", "--to", "08.12.2024"}, 2, "требует --device"},
        {{"staff-card", "--staff", "999999"}, 1, "Нет данных для отчета"},
        {{"staff-list", "--from", "01.12.2024"}, 2, "не принимает период"},
        {{"no-such-report"}, 2, "usage: acsctl report"},
    };
    // The same target path is checked after every case, so a file left by an earlier case would
    // fail the next one too.
    for (const Case& c : cases) {
        const QString pdf = m_home.file(QStringLiteral("out.pdf"));
        const AcsctlRun r = report(c.args + QStringList{"--pdf", pdf});
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString() << "\n" << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(c.says)) << r.out.toStdString();
        // A refused report must not leave even an empty file at the target.
        EXPECT_FALSE(QFile::exists(pdf)) << c.args.join(' ').toStdString();
    }
}

// A target that cannot take the report is a failure, never a success with a broken file: a
// device is not replaced, a folder is not written into, and nothing is left behind.
TEST_F(ReportCommand, UnwritableTargetsFailAndReplaceNothing)
{
    // The folder's name ends in .pdf, so the extension alone cannot make it look like a valid
    // target.
    const QString dir = m_home.makeDir(QStringLiteral("folder.pdf"));
    // Writing to /dev/full fails with no space left, and the second target is a folder; both must
    // end with code 1 and the write-failure message.
    for (const QString& target : {QStringLiteral("/dev/full"), dir}) {
        const AcsctlRun r = report({"staff-list", "--pdf", target});
        EXPECT_EQ(r.code, 1) << target.toStdString() << "\n" << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("Не удалось записать файл"))) << r.out.toStdString();
        EXPECT_FALSE(r.out.contains(QStringLiteral("Отчет записан"))) << r.out.toStdString();
    }
    // Afterwards /dev/full is still a device rather than a regular file, and the folder still
    // exists and is still empty.
    EXPECT_FALSE(QFileInfo(QStringLiteral("/dev/full")).isFile());
    EXPECT_TRUE(QFileInfo(dir).isDir());
    EXPECT_TRUE(QDir(dir).isEmpty());
}
