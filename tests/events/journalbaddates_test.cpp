/*
 * Checks that an event whose stored raw date is impossible stays out of every period in the
 * journal window and appears only while the bad-dates action is checked. SetUp creates settings,
 * the data module and the context in that order, because each later object takes the earlier ones
 * by reference. It also installs the test message sink and stores one normal event plus one raw
 * row with an invalid date string. open() builds the frame with today pinned, and shownRows()
 * reads the grid back as "date time" strings. TearDown frees everything in the reverse order.
 */
#include <QAction>
#include <QLabel>
#include <QTableView>
#include <gtest/gtest.h>

#include "app/appcontext.h"
#include "app/appsettings.h"
#include "app/dmscd77.h"
#include "app/startupstate.h"
#include "controllers/engine.h"
#include "database/dbengine.h"
#include "database/sqlexec.h"
#include "events/eventjournal.h"
#include "events/eventsfixture.h"
#include "events/ui/frmjornal.h"

// Events stored with an impossible date: in the journal window they are in no period, and the
// journal lists them on their own, each marked with what the controller gave.
namespace {

// Returned as the frame's today in open(), so the first view and the week period both contain the
// normal event whatever the real clock says.
const QDate Monday(2024, 12, 2);

class JournalBadDates : public EventsTest
{
protected:
    void SetUp() override
    {
        EventsTest::SetUp();
        DbEngine::openAlias(QString::fromLatin1(TdmSCD77::MainConnection), QStringLiteral("SCD77"));
        m_settings = std::make_unique<AppSettings>();
        m_dm = std::make_unique<TdmSCD77>(*m_settings, m_state);
        m_ctx = std::make_unique<AppContext>(*m_settings, m_state, *m_dm);
        Msg::install(&m_msg);
        m_dev = device(QStringLiteral("Проходная"));
        // The ordinary event that every period-based view below is expected to show.
        event(Monday, QTime(9, 15), m_dev, 0, 0, 104, 0);
        // As the journal reader stores an event whose date was impossible.
        Sql::exec(m_db,
                  QStringLiteral("INSERT INTO EVENTS (EV_ID, EV_TYPE, EV_CODE, NCARD, FCARD, "
                                 "DEVICE, RAW_DATE) VALUES (?, 1, 104, 0, 0, ?, ?)"),
                  {++m_nextId, m_dev, QStringLiteral("05.13.2024 25:00:00")});
    }
    void TearDown() override
    {
        // The frame holds a reference to the context, so it is deleted while the context still
        // exists; the context is then reset before the data module it was built from.
        delete m_frame;
        Msg::install(nullptr);
        m_ctx.reset();
        m_dm.reset();
        EventsTest::TearDown();
    }
    void open()
    {
        m_frame = new TfrmJornal(*m_ctx);
        // Without this the frame would compute its period from the real date and the normal event
        // could fall outside it.
        m_frame->setToday([] { return Monday; });
        m_frame->resize(1000, 600);
        m_frame->FrameInit();
        m_frame->show();
        m_frame->FrameActivate();
    }
    // A missing child fails the test with its object name, but the null pointer is still returned
    // to the caller.
    template <class T> T* w(const char* name)
    {
        T* widget = m_frame->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // One string per model row, date and time joined by a space; bad rows show the "!" marks the
    // journal adds, as in "!05.13.2024 !25:00:00".
    QStringList shownRows()
    {
        QAbstractItemModel* m = w<QTableView>("dgEvents")->model();
        QStringList out;
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, EventJournal::EvDate).data().toString() + QLatin1Char(' ') +
                       m->index(r, EventJournal::EvTime).data().toString();
        return out;
    }

    StartupState m_state;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<TdmSCD77> m_dm;
    std::unique_ptr<AppContext> m_ctx;
    TfrmJornal* m_frame = nullptr;
    int m_dev = 0;
};

} // namespace

// The bad-dates action is a toggle: checking it swaps the grid to the stored bad row only, and
// unchecking it or choosing a period brings back the period view.
TEST_F(JournalBadDates, ListedOnTheirOwnAndMarked)
{
    open();
    EXPECT_EQ(shownRows(), QStringList{QStringLiteral("02.12.2024 09:15:00")});
    QAction* bad = w<QAction>("acBadDates");
    bad->trigger();
    EXPECT_TRUE(bad->isChecked());
    EXPECT_EQ(shownRows(), QStringList{QStringLiteral("!05.13.2024 !25:00:00")});
    // The period label names the bad-dates list instead of a date range.
    EXPECT_EQ(w<QLabel>("lbPeriod")->text(), QStringLiteral("События с неверной датой"));
    QAbstractItemModel* m = w<QTableView>("dgEvents")->model();
    // The date cell's tooltip carries the error text from DriverErrorText for code 27.
    EXPECT_EQ(m->index(0, EventJournal::EvDate).data(Qt::ToolTipRole).toString(),
              DriverErrorText(27));
    bad->trigger();
    EXPECT_EQ(shownRows(), QStringList{QStringLiteral("02.12.2024 09:15:00")});
    // A period chosen again leaves them.
    bad->trigger();
    EXPECT_EQ(shownRows(), QStringList{QStringLiteral("!05.13.2024 !25:00:00")});
    // Choosing the week period must uncheck the bad-dates action as well as reload rows.
    w<QAction>("miWeek")->trigger();
    EXPECT_FALSE(bad->isChecked());
    EXPECT_EQ(shownRows(), QStringList{QStringLiteral("02.12.2024 09:15:00")});
    // The whole sequence must not raise any message through the installed sink.
    EXPECT_TRUE(m_msg.shown().isEmpty());
}
