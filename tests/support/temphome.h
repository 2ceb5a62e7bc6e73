#pragma once

#include <QString>
#include <QTemporaryDir>

// A fresh program home for one test: ACS_HOME points at a new temporary directory that is
// removed afterwards.
class TempHome
{
public:
    TempHome();
    ~TempHome();

    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const;
    // A new empty directory inside the home (for a database, say).
    QString makeDir(const QString& name) const;
    // Directory holding acsconsole, acsdriverd, acsctl and the libraries.
    static QString binDir();

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
    bool m_hadHome = false;
};
