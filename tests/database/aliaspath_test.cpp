/*
 * Checks that a relative alias PATH resolves against the program home, not the working directory:
 * a database is created in the home's "data" directory, the working directory moves to an
 * unrelated temporary directory with its own "data", and each PATH form must resolve, and open, in
 * the home.
 */
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "database/aliasregistry.h"
#include "database/dbcreator.h"
#include "database/dbengine.h"
#include "support/temphome.h"

namespace {

// Restores the working directory when the test ends.
class WorkingDir
{
public:
    explicit WorkingDir(const QString& dir) : m_old(QDir::currentPath()) { QDir::setCurrent(dir); }
    ~WorkingDir() { QDir::setCurrent(m_old); }

private:
    QString m_old;
};

// A relative PATH names a directory of the program home, whatever directory the program was
// started in.
TEST(AliasPath, RelativePathIsReadAgainstTheHome)
{
    TempHome home;
    const QString dbDir = home.makeDir(QStringLiteral("data"));
    ASSERT_TRUE(CreateDatabaseFiles(QStringLiteral("SCD77"), dbDir));
    AliasRegistry reg;
    // Falls back to creating the standard alias when setting the path of an existing one fails.
    ASSERT_TRUE(reg.setPath(QStringLiteral("SCD77"), QStringLiteral("data")) ||
                reg.createStandard(QStringLiteral("SCD77"), QStringLiteral("data")));

    // Declared before cwd, so the working directory is restored before this directory is removed.
    QTemporaryDir elsewhere; // an unrelated directory with a "data" of its own
    QDir().mkpath(elsewhere.filePath(QStringLiteral("data")));
    const WorkingDir cwd(elsewhere.path());

    const struct
    {
        QString path, expected;
    } cases[] = {
        {QStringLiteral("data"), dbDir},
        {QStringLiteral("./data/../data"), dbDir},
        {dbDir, dbDir},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(reg.setPath(QStringLiteral("SCD77"), c.path));
        EXPECT_EQ(QDir::cleanPath(reg.alias(QStringLiteral("SCD77")).path).toStdString(),
                  QDir::cleanPath(c.expected).toStdString());
    }
    // The last case leaves an absolute path; this puts back the relative form for the open below.
    ASSERT_TRUE(reg.setPath(QStringLiteral("SCD77"), QStringLiteral("data")));
    {
        const QSqlDatabase db =
            DbEngine::openAlias(QStringLiteral("aliaspath"), QStringLiteral("SCD77"));
        EXPECT_TRUE(db.isOpen());
        // The trailing slash rules out a sibling directory whose name merely starts with dbDir.
        EXPECT_TRUE(db.databaseName().contains(dbDir + QLatin1Char('/')))
            << db.databaseName().toStdString();
    }
    // Closed after the block so the handle is gone before the connection is removed.
    DbEngine::close(QStringLiteral("aliaspath"));
}

} // namespace
