/*
 * Tests the help window, the help search and the about box. HelpWindow owns whichever browser a
 * test opens and deletes it when the test ends. UrlCatcher takes the desktop's URL handling for
 * http, https, mailto and file, so addresses the code opens are recorded instead of launched.
 * ScriptedMessageService stands in as the message service, so a test can check that no message, or
 * exactly which messages, were shown. Settings come from a temporary home's ACSMAIN.INI, and
 * database cases run on a freshly created database.
 */
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>
#include <memory>

#include "app/databaseversion.h"
#include "app/helpsettings.h"
#include "app/programversion.h"
#include "common/inifile.h"
#include "database/dbtestutil.h"
#include "shell/ui/fmabout.h"
#include "shell/ui/helpbrowser.h"
#include "support/scriptedmessageservice.h"
#include "support/temphome.h"

namespace {
// The one help window is closed after each test.
struct HelpWindow
{
    THelpBrowser* browser = nullptr;
    // The pointer may be replaced or nulled during a test; only what it holds at the end is
    // deleted.
    ~HelpWindow() { delete browser; }
};

// Page file names in order, for comparing with lists and search results.
QStringList files(const QList<HelpPage>& pages)
{
    QStringList out;
    for (const HelpPage& p : pages)
        out << p.file;
    return out;
}

QStringList listFiles(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->data(Qt::UserRole).toString();
    return out;
}

// Takes the URLs the desktop would open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    UrlCatcher()
    {
        // Registering file as well keeps file URLs from reaching a real desktop program.
        for (const char* scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~UrlCatcher() override
    {
        for (const char* scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened << url; }
};
} // namespace

// The pages are built beside the program; every subsystem tag has its own page and the contents
// page links to all of them.
TEST(Help, ContextMapsTagsToPages)
{
    ScriptedMessageService msg;
    struct Case
    {
        int context;
        const char* page;
        const char* heading;
    };
    // Contexts 0 to 8 each map to a page. 9 and -1 are outside that range and fall back to
    // index.html.
    const Case cases[] = {
        {0, "index.html", "Arvena-S-77"},
        {1, "database.html", "Работа с БД"},
        {2, "configurator.html", "Конфигуратор"},
        {3, "monitor.html", "Управление аппаратурой"},
        {4, "staff.html", "Персонал"},
        {5, "reports.html", "Отчеты"},
        {6, "access.html", "Доступ в помещения"},
        {7, "timesheet.html", "Табельный учет"},
        {8, "passes.html", "Шаблоны пропусков"},
        {9, "index.html", "Arvena-S-77"},
        {-1, "index.html", "Arvena-S-77"},
    };
    // The pages must already be built in HelpDir; without index.html none of the cases can pass.
    ASSERT_TRUE(QFile::exists(QDir(HelpDir()).filePath("index.html"))) << HelpDir().toStdString();
    const QStringList contents = files(HelpPages());
    // One HelpWindow serves the whole loop. Each ShowHelpContext result replaces the pointer, and
    // only the last one held is deleted.
    HelpWindow w;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        EXPECT_EQ(HelpPageForContext(c.context), QLatin1String(c.page));
        w.browser = ShowHelpContext(c.context);
        ASSERT_NE(w.browser, nullptr);
        EXPECT_EQ(w.browser->objectName(), "HelpBrowser");
        EXPECT_TRUE(w.browser->isVisible());
        EXPECT_EQ(w.browser->currentPage(), QLatin1String(c.page));
        auto* text = w.browser->findChild<QTextBrowser*>("tbHelpText");
        ASSERT_NE(text, nullptr);
        // The first words of the page's plain text must be its heading.
        EXPECT_TRUE(text->toPlainText().startsWith(QString::fromUtf8(c.heading)))
            << text->toPlainText().left(80).toStdString();
        EXPECT_TRUE(contents.contains(QLatin1String(c.page)));
        // The contents list marks the page F1 opened.
        auto* marked = w.browser->findChild<QListWidget*>("lwHelpContents")->currentItem();
        ASSERT_NE(marked, nullptr);
        EXPECT_EQ(marked->data(Qt::UserRole).toString(), QLatin1String(c.page));
    }
    // No message was shown while any of these pages opened.
    EXPECT_TRUE(msg.shown().isEmpty());

    // Contents first, the pages in the order the contents page lists them.
    ASSERT_GE(contents.size(), 9);
    EXPECT_EQ(contents.first(), "index.html");
    EXPECT_EQ(contents.at(1), "start.html");
    auto* list = w.browser->findChild<QListWidget*>("lwHelpContents");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(listFiles(list), contents);
    // Setting the row and emitting itemActivated stand in for the operator choosing the third
    // entry, which must open that page.
    list->setCurrentRow(2);
    emit list->itemActivated(list->item(2));
    EXPECT_EQ(w.browser->currentPage(), contents.at(2));
}

// Searching lists the pages that hold every word typed, without regard to case and inside longer
// words; choosing a found page opens it.
TEST(Help, SearchFindsPagesByWords)
{
    ScriptedMessageService msg;
    HelpWindow w;
    w.browser = ShowHelpSearch();
    ASSERT_NE(w.browser, nullptr);
    auto* edit = w.browser->findChild<QLineEdit*>("edHelpSearch");
    auto* found = w.browser->findChild<QListWidget*>("lwHelpFound");
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(edit->placeholderText(), "Поиск по справке...");

    struct Case
    {
        const char* words;
        QStringList pages;
    };
    // "АВТОКОНФИГУРАЦИ" is upper case and cut short, yet still matches. "шаблон пропуск" needs
    // both words on a page. Blank input finds nothing.
    const Case cases[] = {
        {"антипассбэк", {"configurator.html"}},
        {"АВТОКОНФИГУРАЦИ", {"start.html", "configurator.html"}},
        {"шаблон пропуск", {"index.html", "staff.html", "passes.html"}},
        {"ADMIN", {"start.html"}},
        {"нет-такого-слова", {}},
        {"  ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        edit->clear();
        // keyClicks knows only Latin keys; the text goes in as typed text.
        for (const QChar ch : QString::fromUtf8(c.words)) {
            // A key event with no key code but with text makes the line edit insert that text, one
            // character at a time.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QCoreApplication::sendEvent(edit, &press);
        }
        // Return starts the search over the typed text.
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(listFiles(found), c.pages);
        // The search function gives the same pages in the same order as the list.
        EXPECT_EQ(files(FindHelpPages(QString::fromUtf8(c.words))), c.pages);
    }

    // search fills the found list directly, without typing.
    w.browser->search(QStringLiteral("антипассбэк"));
    ASSERT_EQ(found->count(), 1);
    emit found->itemActivated(found->item(0));
    EXPECT_EQ(w.browser->currentPage(), "configurator.html");
    EXPECT_TRUE(msg.shown().isEmpty());
}

// Without the help folder: a plain message, no window.
TEST(Help, MissingHelpFolderIsReported)
{
    ScriptedMessageService msg;
    QTemporaryDir empty;
    // A help folder that does not exist stands in for a missing one; each of the three calls must
    // refuse and report it.
    SetHelpDir(empty.filePath("help"));
    EXPECT_EQ(ShowHelpContents(), nullptr);
    EXPECT_EQ(ShowHelpSearch(), nullptr);
    EXPECT_EQ(ShowHelpContext(4), nullptr);
    // An empty path restores the default folder, so later tests find the built pages again.
    SetHelpDir({});
    // Three calls, three identical information messages, and no window.
    ASSERT_EQ(msg.shown().size(), 3);
    for (const auto& shown : msg.shown()) {
        EXPECT_EQ(shown.kind, IMessageService::Kind::Information);
        EXPECT_EQ(shown.text, "Файл справки не найден");
    }
}

// The about box shows the version stored in the database: major in the high 16 bits of the
// constant VERSION, minor in the low; "77.0" for an older database without it.
TEST(Help, AboutShowsDatabaseVersion)
{
    NewDatabase nd;
    ASSERT_TRUE(nd.created);
    QSqlDatabase db = nd.open();
    auto setBase = [&](const QVariant& base) {
        QSqlQuery q(db);
        ASSERT_TRUE(q.prepare("UPDATE LIST_EL SET BASE = :base WHERE CODE = 'VERSION'"));
        q.bindValue(":base", base);
        ASSERT_TRUE(q.exec());
    };

    struct Case
    {
        QVariant base; // invalid: leave as created
        bool removeRow;
        QString shown; // empty: the line is left out
    };
    // Cases run in order on the same row. A null int gives "77.0". (77 << 16) | 5 = 5046277 gives
    // "77.5". 0xFFFFFFFF splits into 0xFFFF and 0xFFFF, giving "65535.65535". A text gives
    // nothing. A deleted row gives "77.0". The first case, left as created, expects "78.0".
    const QList<Case> cases = {
        {QVariant(), false, "78.0"},
        {QVariant(QMetaType::fromType<int>()), false, "77.0"},
        {(77 << 16) | 5, false, "77.5"},
        {qlonglong(0xFFFFFFFFll), false, "65535.65535"},
        {QStringLiteral("damaged"), false, ""},
        {QVariant(), true, "77.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        // The server's typed INTEGER column holds neither a text nor a value past 2^31.
        if (TempHome::serverEngine() && c.base.isValid() && !c.base.isNull() &&
            (c.base.typeId() == QMetaType::QString || c.base.toLongLong() > 0x7FFFFFFF))
            continue;
        // An invalid base leaves the row as the previous case left it; the last case only deletes
        // it.
        if (c.base.isValid())
            setBase(c.base);
        if (c.removeRow)
            QSqlQuery(db).exec("DELETE FROM LIST_EL WHERE CODE = 'VERSION'");
        EXPECT_EQ(DatabaseVersion(db), c.shown);
        TfmAbout about(db);
        EXPECT_EQ(about.objectName(), "fmAbout");
        auto* line = about.findChild<QLabel*>("lbDbVersion");
        ASSERT_NE(line, nullptr);
        // The label is hidden exactly when there is no version to show.
        EXPECT_EQ(line->isHidden(), c.shown.isEmpty());
        if (!c.shown.isEmpty()) {
            EXPECT_EQ(line->text(), "Версия БД: " + c.shown);
        }
    }

    // After the connection is closed, and for a default QSqlDatabase, there is no version at all.
    nd.closeConnection();
    EXPECT_EQ(DatabaseVersion(db), QString());
    EXPECT_EQ(DatabaseVersion(QSqlDatabase()), QString());
}

// Title, program version, the maker's addresses from the settings opened by the desktop's
// handlers, and "ОК" closing the box.
TEST(Help, AboutBoxAndMakerAddresses)
{
    TempHome home;
    UrlCatcher desktop;
    IniFile ini(home.file("ACSMAIN.INI"));

    // Nothing set: no address, and nothing is opened.
    EXPECT_EQ(MakerHomePageUrl(), QUrl());
    EXPECT_EQ(MakerMailUrl(), QUrl());
    {
        // An about box on no database must hide both address labels when nothing is set.
        TfmAbout bare{QSqlDatabase()};
        EXPECT_TRUE(bare.findChild<QLabel*>("lbHomePage")->isHidden());
        EXPECT_TRUE(bare.findChild<QLabel*>("lbMail")->isHidden());
    }
    // With no address set, the open calls fail and nothing reaches the handlers.
    EXPECT_FALSE(OpenMakerHomePage());
    EXPECT_FALSE(OpenMakerMail());
    EXPECT_TRUE(desktop.opened.isEmpty());

    struct Case
    {
        const char* key;
        const char* value;
        QUrl expected;
    };
    // Only http or https is taken for the home page, and only mailto with an address for mail. A
    // file URL, a script scheme, a bare host, the wrong scheme and an empty mailto all give an
    // empty URL.
    const Case cases[] = {
        {"HomePage", "https://acs.example.org/help", QUrl("https://acs.example.org/help")},
        {"HomePage", "http://acs.example.org", QUrl("http://acs.example.org")},
        {"HomePage", "file:///bin/sh", QUrl()},
        {"HomePage", "javascript:alert(1)", QUrl()},
        {"HomePage", "acs.example.org", QUrl()},
        {"Mail", "mailto:office@acs.example.org", QUrl("mailto:office@acs.example.org")},
        {"Mail", "https://acs.example.org", QUrl()},
        {"Mail", "mailto:", QUrl()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        // Each case overwrites the same key, so the result depends only on that value.
        ini.writeString("HELP", c.key, QString::fromLatin1(c.value));
        EXPECT_EQ(QLatin1String(c.key) == QLatin1String("Mail") ? MakerMailUrl()
                                                                : MakerHomePageUrl(),
                  c.expected);
    }

    ini.writeString("HELP", "HomePage", "https://acs.example.org/");
    ini.writeString("HELP", "Mail", "mailto:office@acs.example.org");
    TfmAbout about{QSqlDatabase()};
    EXPECT_EQ(about.findChild<QLabel*>("lbTitle")->text(), "Arvena-S-77");
    EXPECT_FALSE(ProgramVersion().isEmpty());
    EXPECT_EQ(about.findChild<QLabel*>("lbVersion")->text(),
              "Версия программы: " + ProgramVersion());
    // An about box without a database hides the database version line.
    EXPECT_TRUE(about.findChild<QLabel*>("lbDbVersion")->isHidden());

    auto* homeLabel = about.findChild<QLabel*>("lbHomePage");
    auto* mailLabel = about.findChild<QLabel*>("lbMail");
    ASSERT_NE(homeLabel, nullptr);
    ASSERT_NE(mailLabel, nullptr);
    // The mail label shows the address itself.
    EXPECT_TRUE(mailLabel->text().contains("office@acs.example.org"));
    // Activating the links and then calling OpenMakerHomePage opens three URLs, in this order,
    // through the catcher.
    emit homeLabel->linkActivated("https://acs.example.org/");
    emit mailLabel->linkActivated("mailto:office@acs.example.org");
    EXPECT_TRUE(OpenMakerHomePage());
    EXPECT_EQ(desktop.opened,
              QList<QUrl>({QUrl("https://acs.example.org/"), QUrl("mailto:office@acs.example.org"),
                           QUrl("https://acs.example.org/")}));

    auto* ok = about.findChild<QPushButton*>("btOK");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), "ОК");
    about.show();
    // Clicking OK accepts the dialog and hides it.
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(about.result(), QDialog::Accepted);
    EXPECT_FALSE(about.isVisible());
}

// The help window opens over the middle of the window that asked, and Esc closes it.
TEST(Help, WindowOpensOverItsOwnerAndEscCloses)
{
    ScriptedMessageService msg;
    QWidget owner;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The owner takes 90% of the screen, centred 10 pixels off the screen's centre, so a window
    // centred on the screen would not count as centred on the owner.
    QRect ownerRect(QPoint(0, 0), screen.size() * 0.9);
    ownerRect.moveCenter(screen.center() + QPoint(10, 10));
    owner.setGeometry(ownerRect);
    owner.show();
    HelpWindow w;
    w.browser = ShowHelpContents(&owner);
    ASSERT_NE(w.browser, nullptr);
    EXPECT_NE(w.browser->pos(), QPoint(0, 0));
    // Centres may differ by up to 4 pixels in Manhattan distance, leaving room for rounding.
    EXPECT_LE(
        (w.browser->frameGeometry().center() - owner.frameGeometry().center()).manhattanLength(),
        4);
    // The window must also lie wholly on the available screen.
    EXPECT_TRUE(screen.contains(w.browser->frameGeometry()));
    // The guarded pointer becomes null if closing deletes the window.
    QPointer<THelpBrowser> alive(w.browser);
    QApplication::setActiveWindow(w.browser);
    QTest::keyClick(w.browser->findChild<QListWidget*>("lwHelpContents"), Qt::Key_Escape);
    // Pending deferred deletions run here, so a window closed by Esc is gone before the check.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Either deleted or at least hidden.
    EXPECT_TRUE(!alive || !alive->isVisible());
    w.browser = alive.data(); // closed windows delete themselves
}

// Without a browser or mail program to hand the address to, the operator is told so.
TEST(Help, NoProgramForTheMakerAddressesSaysSo)
{
    // Only the offscreen platform surely has no program to hand addresses to.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        GTEST_SKIP() << "a desktop may have a browser";
    TempHome home;
    ScriptedMessageService msg;
    IniFile ini(home.file("ACSMAIN.INI"));
    ini.writeString("HELP", "HomePage", "https://acs.example.org/");
    ini.writeString("HELP", "Mail", "mailto:office@acs.example.org");
    EXPECT_FALSE(OpenMakerHomePage());
    EXPECT_FALSE(OpenMakerMail());
    // Both messages appear, in call order. The mail message names the bare address without its
    // scheme.
    EXPECT_EQ(msg.texts(),
              (QStringList{"Не найден браузер, чтобы открыть страницу https://acs.example.org/",
                           "Не найдена почтовая программа, чтобы написать по адресу "
                           "office@acs.example.org"}));
}

#include "help_test.moc"
