#pragma once

#include <QList>
#include <QString>
#include <QVariantList>

// One statement of the initial content of a new database, with its bound values.
struct InitialStatement
{
    QString sql;
    QVariantList params;
};

// The content of a new database: the universal lists (LIST_EL, CHEM_EL, FLDS, READERS) and the
// work-time tables (CHEMS, DAY_LIST, TIME_ZONE), as "DELETE FROM" plus inserts per table.
const QList<InitialStatement>& InitialDataScript();
