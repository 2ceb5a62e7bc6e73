/*
 * Keeps one instance of each register dialog behind a guarded pointer, creates it on first request
 * and deletes them all when the application quits. The issue dialog is tied to the context it was
 * made with. A request with another context, or the destruction of that context, deletes it, and
 * the next request builds it again on the shared calendar and second card dialog.
 */
#include "staff/ui/staffdialogs.h"

#include <QCoreApplication>
#include <QPointer>

#include "app/appcontext.h"
#include "staff/ui/frmcalend.h"
#include "staff/ui/frmfind.h"
#include "staff/ui/frmnewcards.h"
#include "staff/ui/frmnewcards1.h"

namespace {

QPointer<TfrmCalend> g_calend;
QPointer<TfrmNewCards1> g_newCards1;
QPointer<TfrmFIND> g_find;
QPointer<TfrmNewCards> g_newCards;
const AppContext* g_newCardsContext = nullptr;
bool g_hooked = false;

// Connects the quit signal only once. Before an application object exists nothing is connected, so
// a later call tries again.
void hookExit()
{
    if (g_hooked || !QCoreApplication::instance())
        return;
    g_hooked = true;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                     [] { StaffDialogs::release(); });
}

} // namespace

TfrmCalend& StaffDialogs::calend()
{
    hookExit();
    if (!g_calend)
        g_calend = new TfrmCalend;
    return *g_calend;
}

TfrmNewCards1& StaffDialogs::newCards1()
{
    hookExit();
    if (!g_newCards1)
        g_newCards1 = new TfrmNewCards1;
    return *g_newCards1;
}

TfrmFIND& StaffDialogs::find(const QSqlDatabase& db)
{
    hookExit();
    if (!g_find)
        g_find = new TfrmFIND;
    g_find->setDatabase(db);
    return *g_find;
}

TfrmNewCards& StaffDialogs::newCards(AppContext& context)
{
    hookExit();
    // QPointer becomes null once the dialog is deleted, so the null check below makes a fresh one
    // for the new context.
    if (g_newCards && g_newCardsContext != &context)
        delete g_newCards.data();
    if (!g_newCards) {
        g_newCards = new TfrmNewCards(context, calend(), newCards1());
        g_newCardsContext = &context;
        // The dialog refers to its context: it goes with it.
        QObject::connect(&context, &QObject::destroyed, g_newCards.data(), [] {
            delete g_newCards.data();
            g_newCardsContext = nullptr;
        });
    }
    return *g_newCards;
}

void StaffDialogs::release()
{
    delete g_newCards.data();
    delete g_find.data();
    delete g_newCards1.data();
    delete g_calend.data();
    g_newCardsContext = nullptr;
}
