#pragma once

#include <QList>
#include <QString>

#include "app/operators.h"

class ReportEngine;

// The printed list of operators with their rights: one row per operator, the subsystems granted
// spelled out, never a password.
class OperatorListReport
{
public:
    static void fill(ReportEngine& report, const QList<OperatorRecord>& operators,
                     const QString& organisation);
};
