/*
 * Tests the holiday calendar and its transfer to controllers. HolidayCalendar keeps dated holidays
 * per year and a marker year; every write clears the marker and a complete send sets it, and
 * differs(year) turns false for a sent year until the next change. HolidaySender sends one year to
 * the controller of each present device through the connected driver, reports one outcome per
 * device and stops once the driver is gone. acsctl send-holidays does the same from the command
 * line and reports the result through its exit code.
 */
#include <QDate>
#include <QProcess>
#include <gtest/gtest.h>
#include <optional>

#include "zonefixture.h"
#include "configuration/holidaycalendar.h"
#include "configuration/holidaysender.h"
#include "configuration/zonestore.h"
#include "controllers/engine.h"
#include "support/driverprocess.h"

namespace {

class Holidays : public ConfigFixture
{
protected:
    // What the controller holds, one dd.MM date per line; a nonzero result records a failure and
    // the text is returned anyway.
    QString held(int controller)
    {
        QString text;
        EXPECT_EQ(DriverControl({QStringLiteral("holidays"), QString::number(controller)}, text),
                  0);
        return text;
    }
};

} // namespace

TEST_F(Holidays, YearsAroundTodayAndTheStandardFill)
{
    HolidayCalendar cal(m_db);
    const int now = QDate::currentDate().year();
    // A fresh calendar has marker 0 and offers this year through ten years ahead; an earlier
    // marker becomes the first year offered.
    EXPECT_EQ(cal.markerYear(), 0);
    EXPECT_TRUE(cal.years().contains(now));
    EXPECT_TRUE(cal.years().contains(now + 10));
    cal.setMarkerYear(1999);
    EXPECT_EQ(cal.years().first(), 1999);

    // The custom entry is added before the fill, and the marker set to 2005, to show that the
    // fill's write clears it.
    cal.add(QDate(2005, 2, 23), QStringLiteral("Свой"));
    cal.setMarkerYear(2005);
    // The fill returns nine, and the year then holds exactly nine standard days, January 1 through
    // December 12, so the custom February 23 entry made no tenth.
    EXPECT_EQ(cal.autoFill(2005), 9);
    EXPECT_EQ(cal.markerYear(), 0); // every write clears the marker
    const QList<HolidayCalendar::Holiday> days = cal.holidays(2005);
    ASSERT_EQ(days.size(), 9);
    EXPECT_EQ(days.first().date, QDate(2005, 1, 1));
    EXPECT_EQ(days.last().date, QDate(2005, 12, 12));
    EXPECT_EQ(days.last().name, QStringLiteral("День конституции"));
    for (const HolidayCalendar::Holiday& h : days)
        EXPECT_EQ(h.code, QStringLiteral("Н/Д"));
    // Only the filled year is touched.
    EXPECT_TRUE(cal.holidays(2004).isEmpty());
}

TEST_F(Holidays, ADateIsEnteredOnce)
{
    HolidayCalendar cal(m_db);
    cal.add(QDate(2024, 3, 8), QStringLiteral("Восьмое марта"));
    cal.add(QDate(2024, 5, 9), QStringLiteral("Победа"));
    // Both a new add and moving another date onto March 8 must throw the same message.
    struct Case
    {
        std::function<void()> write;
    } cases[] = {
        {[&] { cal.add(QDate(2024, 3, 8), QStringLiteral("Снова")); }},
        {[&] { cal.edit(QDate(2024, 5, 9), QDate(2024, 3, 8), QStringLiteral("Снова")); }},
    };
    for (const Case& c : cases) {
        try {
            c.write();
            // Reaching this line means the write was accepted, which fails the test.
            ADD_FAILURE();
        } catch (const ConfigurationError& e) {
            EXPECT_EQ(e.text(), QStringLiteral("Эта дата уже внесена в календарь"));
        }
    }
    // May 9 moves to May 10, so a second edit of May 9 finds nothing and throws.
    cal.edit(QDate(2024, 5, 9), QDate(2024, 5, 10), QStringLiteral("Перенос"));
    EXPECT_THROW(cal.edit(QDate(2024, 5, 9), QDate(2024, 5, 11), QString()),
                 ConfigurationError); // gone meanwhile
    cal.remove(QDate(2024, 3, 8));
    ASSERT_EQ(cal.holidays(2024).size(), 1);
    EXPECT_EQ(cal.holidays(2024).first().name, QStringLiteral("Перенос"));
    // clearYear returns how many holidays it removed: the one left.
    EXPECT_EQ(cal.clearYear(2024), 1);
}

TEST_F(Holidays, SentCalendarIsWhatTheControllersHold)
{
    DriverProcess driver({QStringLiteral("--delay"), QStringLiteral("10")});
    ASSERT_TRUE(driver.started()) << driver.output().toStdString();
    // The send uses this connection; without it the send stops, as the last test shows.
    ASSERT_EQ(ConnectDriver(driver.computer(), 1), 0);
    device(QStringLiteral("1"), QStringLiteral("Замок"));
    device(QStringLiteral("2"), QStringLiteral("Турникет"));
    const int absent = device(QStringLiteral("5"), QStringLiteral("Снятый"));
    // Device 5 is marked absent, so only controllers 1 and 2 get outcomes.
    Sql::exec(m_db, QStringLiteral("UPDATE DEVICES SET ABSENT = ? WHERE DEVICE_ID = ?"),
              {true, absent});
    HolidayCalendar cal(m_db);
    cal.autoFill(2024);
    // A leap-day holiday makes ten dates and a difference for 2024.
    cal.add(QDate(2024, 2, 29), QStringLiteral("Високосный"));
    ASSERT_TRUE(cal.differs(2024));

    QStringList lines;
    // The callback receives each outcome, and line() turns it into a protocol line.
    const HolidaySender::Report report = HolidaySender(m_db).send(
        2024, [&](const HolidaySender::Outcome& o) { lines << HolidaySender::line(o); });
    EXPECT_TRUE(report.allSent()) << report.protocol().toStdString();
    EXPECT_EQ(report.outcomes.size(), 2);
    EXPECT_EQ(lines.size(), 2);
    EXPECT_EQ(cal.markerYear(), 2024);
    EXPECT_FALSE(cal.differs(2024));
    EXPECT_TRUE(cal.differs(2025));
    // Controllers hold the dates as dd.MM in date order, with February 29 between the January and
    // March dates.
    const QString expected = QStringLiteral("01.01\n02.01\n07.01\n29.02\n08.03\n01.05\n09.05\n"
                                            "12.06\n07.11\n12.12");
    EXPECT_EQ(held(1), expected);
    EXPECT_EQ(held(2), expected);
    EXPECT_EQ(held(5), QString()); // the absent controller was left alone

    // A change afterwards shows the difference again.
    cal.remove(QDate(2024, 2, 29));
    EXPECT_TRUE(cal.differs(2024));
    DisconnectDriver();
}

TEST_F(Holidays, TransferCutShortLeavesTheMarkerUnset)
{
    // Held in an optional so that the callback can destroy the driver in the middle of a send.
    std::optional<DriverProcess> driver;
    driver.emplace(QStringList{QStringLiteral("--delay"), QStringLiteral("10")});
    ASSERT_TRUE(driver->started()) << driver->output().toStdString();
    ASSERT_EQ(ConnectDriver(driver->computer(), 1), 0);
    device(QStringLiteral("1"), QStringLiteral("Замок"));
    // X1 is no controller number.
    device(QStringLiteral("X1"), QStringLiteral("Без номера"));
    device(QStringLiteral("2"), QStringLiteral("Турникет"));
    device(QStringLiteral("3"), QStringLiteral("Ворота"));
    HolidayCalendar cal(m_db);
    cal.autoFill(2024);
    cal.setMarkerYear(2024); // as after an earlier transfer

    // A code that is no controller number is reported, never sent to controller 0.
    HolidaySender::Report report = HolidaySender(m_db).send(2024);
    EXPECT_FALSE(report.allSent());
    EXPECT_EQ(report.failures(), 1);
    EXPECT_TRUE(report.protocol().contains(QStringLiteral("\"Без номера\"")));
    EXPECT_EQ(cal.markerYear(), 0);
    // X1 is deleted so the second send reaches only numbered controllers.
    Sql::exec(m_db, QStringLiteral("DELETE FROM DEVICES WHERE CODE = ?"), {QStringLiteral("X1")});

    // The service dies after the first controller.
    cal.setMarkerYear(2024);
    report = HolidaySender(m_db).send(2024, [&](const HolidaySender::Outcome& o) {
        // The driver is destroyed right after the first controller has been sent, so the other two
        // fail and the report says the send stopped.
        if (o.sent)
            driver.reset();
    });
    EXPECT_TRUE(report.stopped);
    ASSERT_EQ(report.outcomes.size(), 3);
    EXPECT_TRUE(report.outcomes[0].sent);
    EXPECT_FALSE(report.outcomes[1].sent);
    EXPECT_FALSE(report.outcomes[2].sent);
    EXPECT_EQ(cal.markerYear(), 0);
    // One protocol naming both controllers.
    EXPECT_TRUE(report.protocol().contains(QStringLiteral("\"Турникет\"")));
    EXPECT_TRUE(report.protocol().contains(QStringLiteral("\"Ворота\"")));
    DisconnectDriver();
}

TEST_F(Holidays, CommandLineSendsTheYearAndFailsOnAnyController)
{
    DriverProcess driver({QStringLiteral("--delay"), QStringLiteral("10")});
    ASSERT_TRUE(driver.started()) << driver.output().toStdString();
    device(QStringLiteral("1"), QStringLiteral("Замок"));
    device(QStringLiteral("3"), QStringLiteral("Ворота"));
    HolidayCalendar(m_db).autoFill(2023);
    // Runs acsctl send-holidays against the driver's computer with the extra arguments, collects
    // stdout and stderr together and returns the exit code.
    auto run = [&](const QStringList& args, QString* output) {
        QProcess acsctl;
        acsctl.start(TempHome::binDir() + QStringLiteral("/acsctl"),
                     QStringList{QStringLiteral("send-holidays"), QStringLiteral("--computer"),
                                 driver.computer()} +
                         args);
        EXPECT_TRUE(acsctl.waitForFinished(30000));
        *output = QString::fromUtf8(acsctl.readAllStandardOutput() + acsctl.readAllStandardError());
        return acsctl.exitCode();
    };
    QString output;
    EXPECT_EQ(run({QStringLiteral("2023")}, &output), 0) << output.toStdString();
    // Exit 0, one "ОК" line per controller, and 2023 is marked as sent.
    EXPECT_EQ(output.count(QStringLiteral("  ОК")), 2) << output.toStdString();
    EXPECT_EQ(HolidayCalendar(m_db).markerYear(), 2023);
    QString held;
    // This process has not connected itself, so it reads 26 until it does; then controller 3 shows
    // the nine dates acsctl sent.
    ASSERT_EQ(DriverControl({QStringLiteral("holidays"), QStringLiteral("3")}, held), 26);
    ASSERT_EQ(ConnectDriver(driver.computer(), 1), 0);
    ASSERT_EQ(DriverControl({QStringLiteral("holidays"), QStringLiteral("3")}, held), 0);
    EXPECT_EQ(held.split(QLatin1Char('\n')).size(), 9);
    DisconnectDriver();

    // A controller the installation does not have: reported, the exit code says so.
    device(QStringLiteral("77"), QStringLiteral("Чужой"));
    // Controller 77 is not in the demo installation: exit 1, the device is named and the marker is
    // cleared. A year that is not a number gives exit 2.
    EXPECT_EQ(run({QStringLiteral("2023")}, &output), 1);
    EXPECT_TRUE(output.contains(QStringLiteral("Чужой"))) << output.toStdString();
    EXPECT_EQ(HolidayCalendar(m_db).markerYear(), 0);
    EXPECT_EQ(run({QStringLiteral("двадцать")}, &output), 2);
}

TEST_F(Holidays, WithoutADriverNothingIsMarked)
{
    // No driver is connected, so the first controller fails with 26 and the send stops.
    device(QStringLiteral("1"), QStringLiteral("Замок"));
    device(QStringLiteral("0"), QStringLiteral("Нулевой"));
    HolidayCalendar cal(m_db);
    cal.setMarkerYear(2024);
    const HolidaySender::Report report = HolidaySender(m_db).send(2024);
    EXPECT_TRUE(report.stopped);
    ASSERT_EQ(report.outcomes.size(), 2);
    EXPECT_EQ(report.outcomes[0].result, 26);
    // The message is the driver's text for that result code.
    EXPECT_EQ(report.outcomes[0].message, DriverErrorText(26));
    EXPECT_EQ(report.outcomes[1].result, 26); // not reached
    EXPECT_EQ(cal.markerYear(), 0);
}
