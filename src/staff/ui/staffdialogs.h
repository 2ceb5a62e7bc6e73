#pragma once

#include <QSqlDatabase>

class AppContext;
class TfrmCalend;
class TfrmFIND;
class TfrmNewCards;
class TfrmNewCards1;

// The register's dialogs, each made once on first use and reused by every area that needs it.
// The issue dialog belongs to one application context and is made again for another.
class StaffDialogs
{
public:
    static TfrmCalend& calend();
    static TfrmNewCards1& newCards1();
    static TfrmFIND& find(const QSqlDatabase& db);
    static TfrmNewCards& newCards(AppContext& context);
    // Destroys them all (the application ends).
    static void release();
};
