#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// One run of the built acsctl against a home, as a scheduler or an administrator starts it.
struct AcsctlRun
{
    enum Output { Separate, Merged };

    int code = -1; // -1 when it crashed or never finished
    QString out;   // standard output; with Merged, standard error too
    QString err;
};

// Runs acsctl --home HOME ARGS (no --home when HOME is empty), writing INPUT to its standard
// input; waits up to a minute.
AcsctlRun runAcsctl(const QString& home, const QStringList& args, const QByteArray& input = {},
                    AcsctlRun::Output output = AcsctlRun::Separate);
