/*
 * Runs acsctl export-events as a separate process on the fixture's home, then checks what it
 * wrote. The xlsx sheet is compared cell by cell with the EventJournal rows for the same period
 * and filter. A whole-month CSV is checked for its line count and first row. Bad arguments must
 * each exit with code 2 and print their message.
 */
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include "common/xlsxreader.h"
#include "events/eventjournal.h"
#include "events/eventsfixture.h"

// acsctl export-events on the fixture's database: the rows the journal shows, as a sheet.
namespace {

struct CtlResult
{
    int code;
    QString out;
};

// Standard output comes before standard error in the result, so text checks search both. The wait
// is limited to 60 seconds.
CtlResult acsctl(const QString& home, const QStringList& args)
{
    QProcess p;
    p.setProgram(TempHome::binDir() + QStringLiteral("/acsctl"));
    p.setArguments(QStringList{QStringLiteral("--home"), home} + args);
    p.start();
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
}

class ExportEvents : public EventsTest
{
protected:
    // Two people in one department, with 9 and 10 as the numbers that later appear under "Пропуск
    // №". There are four events at one device: Dec 2 and 3 for the first person, Dec 3 and 9 for
    // the second.
    void SetUp() override
    {
        EventsTest::SetUp();
        const int dep = depart(QStringLiteral("Охрана"));
        const int dev = device(QStringLiteral("Проходная"));
        int c1 = 0, c2 = 0;
        // The apostrophe in the surname exercises quoting; in the filter it is doubled as ''.
        const int a = person(QStringLiteral("О'Брайен"), QStringLiteral("Пат"), dep, 9, &c1);
        const int b = person(QStringLiteral("Иванов"), QStringLiteral("Иван"), dep, 10, &c2);
        event(QDate(2024, 12, 2), QTime(9, 15), dev, c1, a, 102, 9);
        event(QDate(2024, 12, 3), QTime(18, 0), dev, c1, a, 103, 9);
        event(QDate(2024, 12, 3), QTime(8, 0), dev, c2, b, 102, 10);
        event(QDate(2024, 12, 9), QTime(8, 0), dev, c2, b, 102, 10);
    }
};

} // namespace

TEST_F(ExportEvents, SheetHoldsTheFilteredJournalRows)
{
    const QString file = m_home.file(QStringLiteral("events.xlsx"));
    const QString filter = QStringLiteral("((STAFF_NAME='О''Брайен Пат'))");
    // The period is given once as dd.MM.yyyy and once in ISO form, and both are accepted. From Dec
    // 1 to 8 the filter keeps the first person's Dec 2 and Dec 3 events, hence "Выгружено событий:
    // 2".
    const CtlResult r = acsctl(
        m_home.path(), {QStringLiteral("export-events"), QStringLiteral("--from"),
                        QStringLiteral("01.12.2024"), QStringLiteral("--to"),
                        QStringLiteral("2024-12-08"), QStringLiteral("--filter"), filter, file});
    ASSERT_EQ(r.code, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Выгружено событий: 2"))) << r.out.toStdString();
    XlsxReader reader;
    ASSERT_TRUE(reader.read(file)) << reader.error().toStdString();
    ASSERT_EQ(reader.sheets().size(), 1);
    const XlsxReader::Sheet& sheet = reader.sheets().first();
    EXPECT_EQ(sheet.name, QStringLiteral("Статистика"));
    // Cells are keyed by (row, column). Row 0 holds the headers, so two data rows end at lastRow
    // 2.
    QMap<QPair<int, int>, QVariant> cells;
    auto at = [&cells](int row, int column) { return cells.value({row, column}); };
    int lastRow = 0;
    for (const XlsxReader::Cell& c : sheet.cells) {
        cells[{c.row, c.column}] = c.value;
        lastRow = std::max(lastRow, c.row);
    }
    EXPECT_EQ(at(0, 0).toString(), QStringLiteral("Сотрудник"));
    EXPECT_EQ(at(0, 7).toString(), QStringLiteral("Пропуск №"));
    // The expected rows come from EventJournal with the same filter parsed against its own fields,
    // so the sheet is compared with what the journal shows.
    const QList<QVariantList> rows = EventJournal(m_db).rows(
        QDate(2024, 12, 1), QDate(2024, 12, 8), FilterExpr::parse(filter, EventJournal::fields()));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(lastRow, 2);
    for (int i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(at(i + 1, 0).toString(), QStringLiteral("О'Брайен Пат"));
        // Dates and times are date cells, not texts.
        EXPECT_EQ(at(i + 1, 1).typeId(), QMetaType::QDate);
        EXPECT_EQ(at(i + 1, 1).toDate(), rows[i][EventJournal::EvDate].toDate());
        EXPECT_EQ(at(i + 1, 2).typeId(), QMetaType::QTime);
        EXPECT_EQ(at(i + 1, 2).toTime(), rows[i][EventJournal::EvTime].toTime());
        EXPECT_EQ(at(i + 1, 4).toString(), rows[i][EventJournal::Name].toString());
        EXPECT_EQ(at(i + 1, 7).toInt(), 9);
    }
}

TEST_F(ExportEvents, TableAndRefusals)
{
    const QString csv = m_home.file(QStringLiteral("events.csv"));
    // The whole of December covers all four events, and with the header that makes 5 lines. Fields
    // are separated by ';' and dates are written as dd.MM.yyyy.
    CtlResult r = acsctl(m_home.path(), {QStringLiteral("export-events"), QStringLiteral("--from"),
                                         QStringLiteral("01.12.2024"), QStringLiteral("--to"),
                                         QStringLiteral("31.12.2024"), csv});
    ASSERT_EQ(r.code, 0) << r.out.toStdString();
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines =
        QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("О'Брайен Пат;02.12.2024;09:15:00;Охрана;")))
        << lines[1].toStdString();
    struct Bad
    {
        QStringList args;
        const char* text;
    };
    // Each refusal must exit with code 2 and print its text: an unknown field, 20000 levels of
    // nested parentheses, a start after the end, an unreadable date, and an output file whose .txt
    // extension gives usage.
    const QList<Bad> bad{
        {{"--from", "01.12.2024", "--to", "31.12.2024", "--filter", "((NOSUCH='1'))", csv},
         "Не удалось применить фильтр"},
        // nested past any selection: refused, not a crash of the parser
        {{"--from", "01.12.2024", "--to", "31.12.2024", "--filter",
          QString(20000, QLatin1Char('(')) + "NCARD='1'" + QString(20000, QLatin1Char(')')), csv},
         "Не удалось применить фильтр"},
        {{"--from", "31.12.2024", "--to", "01.12.2024", csv},
         "Дата начала периода д.б. не больше Даты конца периода"},
        {{"--from", "вчера", "--to", "01.12.2024", csv}, "Неверная дата"},
        {{"--from", "01.12.2024", "--to", "31.12.2024", m_home.file(QStringLiteral("x.txt"))},
         "usage"}};
    for (const Bad& b : bad) {
        r = acsctl(m_home.path(), QStringList{QStringLiteral("export-events")} + b.args);
        EXPECT_EQ(r.code, 2) << b.text;
        EXPECT_TRUE(r.out.contains(QString::fromUtf8(b.text))) << r.out.toStdString();
    }
}
