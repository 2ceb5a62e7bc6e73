#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QTemporaryDir>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

#include "common/libraryentries.h"
#include "app/appexception.h"
#include "app/librarycall.h"
#include "support/scriptedmessageservice.h"

namespace {
const QString kNotInstalled = QStringLiteral("У вас не установлен модуль табельного учета");

QString testlibDir()
{
    return QStringLiteral(ACS_TESTLIB_DIR);
}
QString noEntryDir()
{
    return QStringLiteral(ACS_TESTLIB_NOENTRY_DIR);
}

// The stand-in libraries write one line per call into this file.
class Recording
{
public:
    Recording()
    {
        qputenv("ACS_TESTLIB_RECORD", m_dir.filePath("calls.txt").toLocal8Bit());
        qunsetenv("ACS_TESTLIB_RESULT");
    }
    ~Recording()
    {
        qunsetenv("ACS_TESTLIB_RECORD");
        qunsetenv("ACS_TESTLIB_RESULT");
    }
    void answerFalse() { qputenv("ACS_TESTLIB_RESULT", "0"); }
    QStringList lines() const
    {
        QFile f(m_dir.filePath("calls.txt"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir m_dir;
};

// Whether the file is mapped into this process.
bool mapped(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return QString::fromLocal8Bit(maps.readAll()).contains(canonical);
}

QString pointerText(const void* p)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%p", p);
    return QString::fromLatin1(buf);
}

QString timesheetPath(const QString& dir)
{
    return dir + QLatin1Char('/') + QLatin1String(LibraryEntries::kTimesheetFile);
}
QString listerPath(const QString& dir)
{
    return dir + QLatin1Char('/') + QLatin1String(LibraryEntries::kListerFile);
}
} // namespace

// A time-sheet library that is not there, or not a library, is "not installed"; the application's
// exception handler shows exactly that text.
TEST(LibraryCall, TimesheetNotInstalled)
{
    QTemporaryDir empty;
    QTemporaryDir garbage;
    QFile bad(timesheetPath(garbage.path()));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a shared object");
    bad.close();

    for (const QString& dir : {empty.filePath("missing"), empty.path(), garbage.path()}) {
        SCOPED_TRACE(dir.toStdString());
        try {
            RunTimesheet(dir, nullptr, 0, 0, 100, 100, nullptr);
            FAIL() << "no error";
        } catch (const LibraryLoadError& e) {
            EXPECT_EQ(e.message(), kNotInstalled);
            EXPECT_EQ(AppExceptionText(e), kNotInstalled);
        }
    }
}

// A time-sheet library without its entry gives the loader's text, which names the entry.
TEST(LibraryCall, TimesheetWithoutEntryNamesIt)
{
    ASSERT_TRUE(QFile::exists(timesheetPath(noEntryDir())));
    try {
        RunTimesheet(noEntryDir(), nullptr, 0, 0, 100, 100, nullptr);
        FAIL() << "no error";
    } catch (const LibraryLoadError& e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("CrTimesheet"))) << e.what();
        EXPECT_NE(e.message(), kNotInstalled);
    }
    EXPECT_FALSE(mapped(timesheetPath(noEntryDir())));
}

// A missing Lister library or entry makes each call yield false, show nothing and leave the
// object slot alone.
TEST(LibraryCall, ListerMissingYieldsFalseSilently)
{
    ScriptedMessageService msg;
    Recording rec;
    QTemporaryDir empty;
    ASSERT_TRUE(QFile::exists(listerPath(noEntryDir())));

    for (const QString& dir : {empty.path(), noEntryDir()}) {
        SCOPED_TRACE(dir.toStdString());
        int object = 7;
        EXPECT_FALSE(ListerOpenList(QStringLiteral("DEPART"), dir));
        EXPECT_FALSE(ListerEditFields(object, dir));
        EXPECT_EQ(object, 7);
        EXPECT_FALSE(ListerEditChems(dir));
    }
    EXPECT_TRUE(msg.shown().isEmpty()) << msg.texts().join(" | ").toStdString();
    EXPECT_TRUE(rec.lines().isEmpty());
}

// The time-sheet entry gets the six arguments in order, its answer comes back, and the library
// is gone from the process after the call.
TEST(LibraryCall, TimesheetPassesItsArgumentsAndUnloads)
{
    Recording rec;
    QWidget window;
    QIcon icon;
    const QString path = timesheetPath(testlibDir());
    ASSERT_FALSE(mapped(path));

    EXPECT_TRUE(RunTimesheet(testlibDir(), &window, 12, 34, 800, 600, &icon));
    rec.answerFalse();
    EXPECT_FALSE(RunTimesheet(testlibDir(), &window, -5, 0, 1, 2, &icon));

    const QString expected = QStringLiteral("CrTimesheet %1 %2 %3 %4 %5 %6");
    EXPECT_EQ(rec.lines(), QStringList({expected.arg(pointerText(&window))
                                            .arg(12)
                                            .arg(34)
                                            .arg(800)
                                            .arg(600)
                                            .arg(pointerText(&icon)),
                                        expected.arg(pointerText(&window))
                                            .arg(-5)
                                            .arg(0)
                                            .arg(1)
                                            .arg(2)
                                            .arg(pointerText(&icon))}));
    EXPECT_FALSE(mapped(path));
}

// The Lister entries get the list code as UTF-8 and the object slot both ways; their answers
// come back; the library is unloaded after every call.
TEST(LibraryCall, ListerPassesItsArgumentsAndUnloads)
{
    ScriptedMessageService msg;
    Recording rec;
    const QString path = listerPath(testlibDir());

    EXPECT_TRUE(ListerOpenList(QStringLiteral("DEPART"), testlibDir()));
    EXPECT_TRUE(ListerOpenList(QStringLiteral("Должности"), testlibDir()));
    EXPECT_FALSE(mapped(path));
    int object = 7;
    EXPECT_TRUE(ListerEditFields(object, testlibDir()));
    EXPECT_EQ(object, 15);
    EXPECT_TRUE(ListerEditChems(testlibDir()));
    EXPECT_FALSE(mapped(path));

    rec.answerFalse();
    EXPECT_FALSE(ListerOpenList(QStringLiteral("Ocupates"), testlibDir()));
    EXPECT_FALSE(ListerEditFields(object, testlibDir()));
    EXPECT_EQ(object, 31);

    EXPECT_EQ(rec.lines(), QStringList({"OpenList DEPART", "OpenList Должности", "EditFields 7",
                                        "EditChems", "OpenList Ocupates", "EditFields 15"}));
    EXPECT_TRUE(msg.shown().isEmpty());
    EXPECT_FALSE(mapped(path));
}

// An exception out of an entry reaches the caller with its text, as one of ours: the library
// that defined it is already unloaded when the caller catches it.
TEST(LibraryCall, ExceptionFromEntryOutlivesTheLibrary)
{
    Recording rec;
    struct Case
    {
        const char* mode;
        QString text;
    };
    const Case cases[] = {
        {"throw", QStringLiteral("Сбой в модуле")},
        {"throwint", QStringLiteral("Ошибка в модуле libLister.so")},
    };
    const QList<std::function<void()>> calls = {
        [] { ListerOpenList(QStringLiteral("DEPART"), testlibDir()); },
        [] {
            int object = 1;
            ListerEditFields(object, testlibDir());
        },
        [] { ListerEditChems(testlibDir()); },
        [] { RunTimesheet(testlibDir(), nullptr, 0, 0, 1, 1, nullptr); },
    };
    for (const Case& c : cases) {
        qputenv("ACS_TESTLIB_RESULT", c.mode);
        for (int i = 0; i < calls.size(); ++i) {
            SCOPED_TRACE(std::string(c.mode) + " call " + std::to_string(i));
            QString text;
            try {
                calls[i]();
                ADD_FAILURE() << "no exception";
            } catch (const std::exception& e) {
                EXPECT_FALSE(mapped(listerPath(testlibDir())));
                EXPECT_FALSE(mapped(timesheetPath(testlibDir())));
                text = AppExceptionText(e);
            }
            QString expected = c.text;
            if (i == 3)
                expected.replace(QLatin1String("libLister.so"), QLatin1String("libTimesheet.so"));
            EXPECT_EQ(text, expected);
        }
    }
    EXPECT_EQ(rec.lines().size(), 8);
}

// LibraryCall holds the library exactly while it lives, also when it is left by an exception.
TEST(LibraryCall, LibraryHeldOnlyWhileTheCallLasts)
{
    const QString path = listerPath(testlibDir());
    try {
        LibraryCall lib(testlibDir(), QLatin1String(LibraryEntries::kListerFile));
        ASSERT_TRUE(lib.load()) << lib.errorString().toStdString();
        EXPECT_TRUE(mapped(path));
        EXPECT_NE(lib.resolve(LibraryEntries::kOpenList), nullptr);
        EXPECT_EQ(lib.resolve(LibraryEntries::kCrTimesheet), nullptr);
        throw std::runtime_error("left early");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(mapped(path));
}

// A relative directory or a name with a directory part never reaches the loader, even where it
// would name a real library from the current directory.
TEST(LibraryCall, RelativePathRefused)
{
    ScriptedMessageService msg;
    Recording rec;
    const QString oldCwd = QDir::currentPath();
    const QDir testlibs(testlibDir());
    ASSERT_TRUE(QDir::setCurrent(QFileInfo(testlibs.absolutePath()).path()));
    const QString relative = testlibs.dirName();
    ASSERT_TRUE(QFile::exists(listerPath(relative))); // the relative path does name the library

    struct Case
    {
        QString dir, file;
    };
    const QList<Case> cases = {
        {relative, QLatin1String(LibraryEntries::kListerFile)},
        {QStringLiteral("./") + relative, QLatin1String(LibraryEntries::kListerFile)},
        {testlibDir(), QStringLiteral("../") + relative + QLatin1String("/libLister.so")},
        {testlibDir(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString(c.dir + " " + c.file).toStdString());
        LibraryCall lib(c.dir, c.file);
        EXPECT_TRUE(lib.path().isEmpty());
        EXPECT_FALSE(lib.load());
        EXPECT_FALSE(lib.errorString().isEmpty());
    }
    int object = 3;
    EXPECT_FALSE(ListerOpenList(QStringLiteral("DEPART"), relative));
    EXPECT_FALSE(ListerEditFields(object, relative));
    EXPECT_FALSE(ListerEditChems(relative));
    try {
        RunTimesheet(relative, nullptr, 0, 0, 1, 1, nullptr);
        ADD_FAILURE() << "no error";
    } catch (const LibraryLoadError& e) {
        EXPECT_EQ(e.message(), kNotInstalled);
    }
    QDir::setCurrent(oldCwd);

    EXPECT_TRUE(rec.lines().isEmpty());
    EXPECT_TRUE(msg.shown().isEmpty());
    EXPECT_FALSE(mapped(listerPath(testlibDir())));
}
