/*
 * Helpers that drive the staff register's frame as a user would, plus a fixture that builds it
 * over the StaffTest database. settle pumps the Qt event loop so queued work and deferred
 * deletions finish, and snap, type and key act on widgets through that same loop. StaffArea opens
 * the main connection alias, then builds settings, the data module and the context in that order,
 * since each takes the ones before it. open() creates the frame and runs FrameInit, show and
 * FrameActivate. TearDown undoes this in reverse, closing the connection last.
 */
#pragma once

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTableView>
#include <gtest/gtest.h>
#include <memory>

#include "app/appcontext.h"
#include "app/appsettings.h"
#include "app/dmscd77.h"
#include "app/startupstate.h"
#include "database/dbengine.h"
#include "staff/ui/frmstaff.h"
#include "stafffixture.h"

namespace staffui {

// The staff register's work area on the engine under test, driven by its widgets' names.

inline void settle(int ms = 30)
{
    QElapsedTimer t;
    t.start();
    // The loop runs at least once even for ms of 0, in slices of up to 10 ms; with the default 30
    // that is about three passes.
    do {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    } while (t.elapsed() < ms);
}

// With ACS_SCREENSHOTS set, saves a picture of the widget there as <name>.png (for a person to
// look at); otherwise does nothing.
inline void snap(QWidget* widget, const QString& name)
{
    const QString dir = qEnvironmentVariable("ACS_SCREENSHOTS");
    if (dir.isEmpty() || !widget)
        return;
    QDir().mkpath(dir);
    settle(20);
    widget->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// Types text as key presses (QTest's own typing knows only ASCII).
inline void type(QWidget* target, const QString& text)
{
    target->setFocus();
    for (const QChar c : text) {
        // Key code 0 with only the text set, so receivers see the character rather than a key; no
        // release event is sent.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(target, &press);
    }
}

inline void key(QWidget* target, int k)
{
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
}

class StaffArea : public StaffTest
{
protected:
    void SetUp() override
    {
        StaffTest::SetUp();
        // The alias must be open before TdmSCD77 is constructed on it.
        DbEngine::openAlias(QString::fromLatin1(TdmSCD77::MainConnection), QStringLiteral("SCD77"));
        m_settings = std::make_unique<AppSettings>();
        m_dm = std::make_unique<TdmSCD77>(*m_settings, m_state);
        m_ctx = std::make_unique<AppContext>(*m_settings, m_state, *m_dm);
    }
    void TearDown() override
    {
        // The frame goes first because it was built on m_ctx; deleting null is harmless when
        // open() was never called.
        delete m_frame;
        m_ctx.reset();
        m_dm.reset();
        DbEngine::close(QString::fromLatin1(TdmSCD77::MainConnection));
        StaffTest::TearDown();
    }
    TfrmStaff* open()
    {
        m_frame = new TfrmStaff(*m_ctx);
        m_frame->resize(1000, 700);
        // Init runs before the frame is shown and activated; settle then lets queued loading
        // finish before callers inspect widgets.
        m_frame->FrameInit();
        m_frame->show();
        m_frame->FrameActivate();
        settle();
        return m_frame;
    }
    template <class T> T* w(const char* name)
    {
        T* found = m_frame->findChild<T*>(QString::fromLatin1(name));
        // EXPECT rather than ASSERT so the test goes on; callers then get null.
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QAction* act(const char* name) { return w<QAction>(name); }
    QTableView* grid() { return w<QTableView>("dgStaff"); }
    QStringList names()
    {
        QStringList out;
        for (int r = 0; r < grid()->model()->rowCount(); ++r)
            out << grid()->model()->index(r, 1).data().toString();
        return out;
    }

    StartupState m_state;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<TdmSCD77> m_dm;
    std::unique_ptr<AppContext> m_ctx;
    TfrmStaff* m_frame = nullptr;
};

} // namespace staffui
