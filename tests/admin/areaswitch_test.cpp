#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTime>
#include <QTimer>
#include <functional>

#include "admin/ui/fradminmain.h"
#include "adminarea.h"
#include "app/ui/arearegistry.h"
#include "database/dbengine.h"
#include "database/sqlexec.h"
#include "events/eventjournal.h"
#include "events/ui/frmjornal.h"

namespace {

// Messages Qt gives when a connection is removed while a query or a model still holds it.
QStringList g_inUse;

void recordInUse(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (text.contains(QLatin1String("still in use")))
        g_inUse << text;
}

struct InUseWatch
{
    InUseWatch()
    {
        g_inUse.clear();
        m_previous = qInstallMessageHandler(recordInUse);
    }
    ~InUseWatch() { qInstallMessageHandler(m_previous); }
    QtMessageHandler m_previous;
};

// A passage without a card at controller 900 (made on first use), today.
void addEvent(const QSqlDatabase& db, int id)
{
    if (Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM DEVICES WHERE DEVICE_ID = 900"))
            .toInt() == 0)
        Sql::exec(db, QStringLiteral("INSERT INTO DEVICES (DEVICE_ID, TYPE, CODE, NAME, READER) "
                                     "VALUES (900, 0, '900', 'Вход', 0)"));
    Sql::exec(db,
              QStringLiteral("INSERT INTO EVENTS (EV_ID, EV_DATE, EV_TIME, EV_TYPE, EV_CODE, "
                             "DEVICE) VALUES (?, ?, ?, 1, 104, 900)"),
              {id, QDate::currentDate(), QTime(9, 30)});
}

template <class T> T* child(QWidget* in, const char* name)
{
    T* w = in->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Runs `fn` from the event loop, as a click would: frames closed on the way are then deleted
// only after it returns, so they see everything the change of database emits.
bool fromEventLoop(const std::function<bool()>& fn)
{
    bool result = false;
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        result = fn();
        loop.quit();
    });
    loop.exec();
    return result;
}

} // namespace

class AreaSwitch : public AdminArea
{
public:
    // Every installed area of the product (the test stand-ins left out) is opened once.
    void openEveryArea()
    {
        for (const AreaDescriptor* d : AreaRegistry::all()) {
            if (d->frameName.isEmpty() || !d->create || d->className == QLatin1String("TestArea"))
                continue;
            SCOPED_TRACE(d->frameName.toStdString());
            window->ShowFrame(d->frameName);
            settle();
        }
    }
    // The journal in front with today's events; the EV_ID of its first row (0: none).
    int journalFirstEvent()
    {
        TfrmJornal* j = TfrmJornal::open(*window, QDate::currentDate().addDays(-1),
                                         QDate::currentDate().addDays(1), 4);
        settle();
        if (!j)
            return -1;
        QAbstractItemModel* m = child<QTableView>(j, "dgEvents")->model();
        if (m->rowCount() == 0)
            return 0;
        return m->index(0, EventJournal::EvId).data().toInt();
    }
};

// A change of database with every area open and the journal showing rows: nothing holds the
// old connection when it is removed, and the areas then read the database in use, across a
// switch, the switch back, and a restore that goes to the restored database.
TEST_F(AreaSwitch, EveryAreaLetsGoOfTheOldDatabase)
{
    const QString second = makeDatabase(QStringLiteral("second"));
    addEvent(dbAt(dbDir), 101);
    addEvent(dbAt(second), 202);
    for (const QString& name : QSqlDatabase::connectionNames())
        DbEngine::close(name);
    ASSERT_TRUE(start());
    InUseWatch watch;

    openEveryArea();
    ASSERT_EQ(journalFirstEvent(), 101);

    driver.then(ModalDriver::login(QStringLiteral("admin"), QString()));
    ASSERT_TRUE(fromEventLoop([&] { return admin()->ChangeDatabase(second); }))
        << shown().join('|').toStdString();
    settle();
    EXPECT_EQ(state.DatabaseDir, second);
    EXPECT_EQ(journalFirstEvent(), 202);
    openEveryArea();

    driver.then(ModalDriver::login(QStringLiteral("admin"), QString()));
    ASSERT_TRUE(fromEventLoop([&] {
        return TempHome::serverEngine() ? admin()->ChangeToServerDatabase(home.server())
                                        : admin()->ChangeDatabase(dbDir);
    })) << shown().join('|').toStdString();
    settle();
    EXPECT_EQ(state.DatabaseDir, dbDir);
    EXPECT_EQ(journalFirstEvent(), 101);
    EXPECT_TRUE(g_inUse.isEmpty()) << g_inUse.join('|').toStdString();

    if (TempHome::serverEngine())
        return; // the archive and restore below are of a database directory

    // Archive the first database, add an event, restore into a new directory and go there: the
    // journal shows the archived state.
    openEveryArea();
    ASSERT_GT(journalFirstEvent(), 0);
    const QString archives = home.makeDir(QStringLiteral("archives"));
    const QString target = home.makeDir(QStringLiteral("restored"));
    TfrAdminMain* f = admin();
    driver.then([&](QWidget* dialog) {
        child<QLineEdit>(dialog, "edDir")->setText(archives);
        child<QLineEdit>(dialog, "edName")->setText(QStringLiteral("01.02.2002"));
        child<QAbstractButton>(dialog, "btStart")->click();
    });
    child<QPushButton>(f, "btArchive")->click();
    settle();
    addEvent(dm->mainDb(), 303);
    ASSERT_EQ(journalFirstEvent(), 101);
    f = admin();
    driver.then([&](QWidget* dialog) {
        messages.answerPath(archives);
        child<QAbstractButton>(dialog, "btBrowseArch")->click();
        messages.answerPath(target);
        child<QAbstractButton>(dialog, "btBrowseTarget")->click();
        child<QCheckBox>(dialog, "ckSwitch")->setChecked(true);
        child<QAbstractButton>(dialog, "btStart")->click();
    });
    driver.then(ModalDriver::login(QStringLiteral("admin"), QString()));
    fromEventLoop([&] {
        child<QPushButton>(f, "btRestore")->click();
        return true;
    });
    settle();
    EXPECT_EQ(driver.pending(), 0);
    EXPECT_EQ(QDir(state.DatabaseDir).absolutePath(), QDir(target).absolutePath());
    TfrmJornal* j = TfrmJornal::open(*window, QDate::currentDate().addDays(-1),
                                     QDate::currentDate().addDays(1), 4);
    settle();
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(child<QTableView>(j, "dgEvents")->model()->rowCount(), 1);
    EXPECT_TRUE(g_inUse.isEmpty()) << g_inUse.join('|').toStdString();
}
