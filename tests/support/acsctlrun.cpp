/*
 * Starts acsctl from the test bin directory, writes the input and closes standard input so the
 * program sees its end. The result keeps code -1 unless the process exits normally within 60 s;
 * output is read either way.
 */
#include "support/acsctlrun.h"

#include <QProcess>

#include "support/temphome.h"

AcsctlRun runAcsctl(const QString& home, const QStringList& args, const QByteArray& input,
                    AcsctlRun::Output output)
{
    QProcess p;
    p.setProgram(TempHome::binDir() + QStringLiteral("/acsctl"));
    p.setArguments(home.isEmpty() ? args : QStringList{QStringLiteral("--home"), home} + args);
    if (output == AcsctlRun::Merged)
        p.setProcessChannelMode(QProcess::MergedChannels);
    p.start();
    p.write(input);
    p.closeWriteChannel();
    AcsctlRun r;
    if (p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit)
        r.code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
