#include <QFile>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "access/ui/devicestaffpanel.h"
#include "app/appsettings.h"
#include "app/dmscd77.h"
#include "database/changewatcher.h"
#include "database/dbengine.h"
#include "database/sqlexec.h"
#include "device_fixture.h"
#include "staff/accessrights.h"
#include "staff/passrepository.h"
#include "staff/staffrepository.h"
#include "support/acsctlrun.h"

// What another connection commits is noticed on the main connection: by the writers' notices
// on a server, by the file's change counter on a database file. The watcher takes a closed,
// switched or dropped connection as it comes.
namespace {

constexpr int kPatience = 20000; // a bound on waiting, never a measure of speed

QString mainName()
{
    return QString::fromLatin1(TdmSCD77::MainConnection);
}

// Waits for the next signal of the spy; the kinds it carried.
DataKinds nextChange(QSignalSpy& spy)
{
    if (spy.isEmpty() && !spy.wait(kPatience))
        return {};
    return spy.takeFirst().at(0).value<DataKinds>();
}

} // namespace

TEST_F(DeviceAreaTest, WatcherNoticesWhatAnotherConnectionWrites)
{
    const int door = addDevice(2, QStringLiteral("Дверь"), 2);
    ChangeWatcher watcher(mainName());
    QSignalSpy spy(&watcher, &ChangeWatcher::changed);
    watcher.start(100);
    EXPECT_EQ(watcher.listening(), TempHome::serverEngine());

    int staffId = 0;
    const struct
    {
        const char* what;
        DataKind kind;
        std::function<void()> write;
    } writes[] = {
        {"staff", DataKind::Staff, [&] { staffId = person(QStringLiteral("Новиков")); }},
        {"pass", DataKind::Passes,
         [&] {
             PassRepository(m_db).issue(
                 staffId, PassRepository::checkNew(QStringLiteral("9"), QStringLiteral("2"),
                                                   QDate(2026, 1, 1), QDate(2026, 12, 31)));
         }},
        {"right", DataKind::Rights, [&] { AccessRights(m_db).setRight(door, staffId, 0, 0); }},
        {"device", DataKind::Devices, [&] { addDevice(5, QStringLiteral("Склад"), 1); }},
    };
    for (const auto& w : writes) {
        spy.clear();
        w.write();
        const DataKinds kinds = nextChange(spy);
        EXPECT_TRUE(kinds.testFlag(w.kind)) << w.what << " " << int(kinds);
        // A server names what changed; a file only says that something did.
        if (TempHome::serverEngine())
            EXPECT_FALSE(kinds.testFlag(DataKind::Events)) << w.what;
    }
}

// A closed connection is let go, the one opened under the same name is taken up again, and a
// dropped link to the server neither crashes the watcher nor keeps it busy.
TEST_F(DeviceAreaTest, WatcherSurvivesSwitchAndDrop)
{
    ChangeWatcher watcher(mainName());
    QSignalSpy spy(&watcher, &ChangeWatcher::changed);
    watcher.start(100);

    // The database switch: closed, then opened again.
    watcher.reset();
    DbEngine::close(mainName());
    watcher.poll();
    EXPECT_FALSE(watcher.listening());
    DbEngine::openAlias(mainName(), QStringLiteral("SCD77"));
    watcher.poll();
    EXPECT_EQ(watcher.listening(), TempHome::serverEngine());
    watcher.poll(); // the first look after a change of connection only takes the counter
    person(QStringLiteral("После смены"));
    EXPECT_TRUE(nextChange(spy).testFlag(DataKind::Staff));

    if (!TempHome::serverEngine())
        return;
    // The server ends the main connection's session.
    const QVariant pid =
        Sql::scalar(QSqlDatabase::database(mainName()), QStringLiteral("SELECT pg_backend_pid()"));
    Sql::exec(m_db, QStringLiteral("SELECT pg_terminate_backend(?)"), {pid});
    for (int i = 0; i < 5; ++i) {
        QTest::qWait(50);
        watcher.poll();
    }
    EXPECT_FALSE(watcher.listening());
    // Taken up again once the connection is there anew.
    DbEngine::openAlias(mainName(), QStringLiteral("SCD77"));
    watcher.poll();
    EXPECT_TRUE(watcher.listening());
    spy.clear();
    person(QStringLiteral("После обрыва"));
    EXPECT_TRUE(nextChange(spy).testFlag(DataKind::Staff));
}

// People imported by acsctl appear in the access area in front of the operator, and the person
// he was on stays current, with his pass.
TEST_F(DeviceAreaTest, StaffImportedElsewhereAppearsInTheArea)
{
    person(QStringLiteral("Андреев"));
    const int current = person(QStringLiteral("Борисов"));
    PassRepository(m_db).issue(current,
                               PassRepository::checkNew(QStringLiteral("3"), QStringLiteral("1"),
                                                        QDate(2026, 1, 1), QDate(2026, 12, 31)));
    const int second = PassRepository(m_db).issue(
        current, PassRepository::checkNew(QStringLiteral("4"), QStringLiteral("1"),
                                          QDate(2026, 1, 1), QDate(2026, 12, 31)));
    person(QStringLiteral("Волков"));
    open();
    m_frame->setMode(TfrmDevice::Mode::Staff);
    auto* staff = w<QTableWidget>("dgStaff");
    auto* passes = w<QTableWidget>("dgPasses");
    ASSERT_EQ(staff->rowCount(), 3);
    staff->setCurrentCell(rowOfKey(staff, current), 1);
    passes->setCurrentCell(rowOfKey(passes, second), 0);
    QSignalSpy spy(m_ctx.get(), &AppContext::dataChanged);
    m_ctx->watchChanges(100);

    const QString csv = m_home.file(QStringLiteral("import.csv"));
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("Фамилия;Имя;Отчество;Таб №;Подразделение;Должность;Серия;Пропуск №;"
                           "Выдан;Действителен\n"
                           "Абрамов;Петр;;201;Охрана труда;Инженер;;;;\n")
                .toUtf8());
    f.close();
    const AcsctlRun r =
        runAcsctl(m_home.path(), {QStringLiteral("staff"), QStringLiteral("import"), csv}, {},
                  AcsctlRun::Merged);
    ASSERT_EQ(r.code, 0) << r.out.toStdString();

    ASSERT_TRUE(spy.wait(kPatience));
    EXPECT_TRUE(spy.takeFirst().at(0).value<DataKinds>().testFlag(DataKind::Staff));
    EXPECT_EQ(staff->rowCount(), 4);
    EXPECT_TRUE(column(staff, 1).contains(QStringLiteral("Абрамов Петр")));
    EXPECT_EQ(m_frame->staffPanel().currentStaffId(), current);
    EXPECT_EQ(rowOfKey(passes, second), passes->currentRow());
}
