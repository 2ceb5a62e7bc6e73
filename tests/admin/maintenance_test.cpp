/*
 * Drives the admin frame's maintenance buttons from start to finish: clearing the journal, the
 * structure and reference checks, backup, archive and restore, on the directory engine or on a
 * server. Each test queues ModalDriver actions for the dialogs a click will open, queues
 * message-service answers for the questions it will be asked, clicks, and then checks the texts
 * shown and the database itself. The helpers in the unnamed namespace build those actions, and the
 * queued order must match the order in which the dialogs appear. driver.pending() of 0 afterwards
 * confirms that every queued action was used.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTime>
#include <QToolButton>
#include <QTreeWidget>

#include "admin/ui/fradminmain.h"
#include "adminarea.h"
#include "controllers/ui/frmlog.h"
#include "database/dbarchive.h"
#include "database/dbengine.h"
#include "database/schema.h"
#include "database/sqldialect.h"
#include "database/sqlexec.h"

namespace {

QPushButton* bt(TfrAdminMain* f, const char* name)
{
    // Unlike child, a missing button records no failure here and just returns null.
    return f->findChild<QPushButton*>(QString::fromLatin1(name));
}

void addEvent(const QSqlDatabase& db, int id, const QDate& date)
{
    // Every event gets type 1, code 1, device 1 and 09:30; only the id and the date vary, and the
    // date is what clearing by date compares.
    Sql::exec(db,
              QStringLiteral("INSERT INTO EVENTS (EV_ID, EV_DATE, EV_TIME, EV_TYPE, EV_CODE, "
                             "DEVICE) VALUES (?, ?, ?, 1, 1, 1)"),
              {id, date, QTime(9, 30)});
}

qlonglong events(const QSqlDatabase& db)
{
    return Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM EVENTS")).toLongLong();
}

// A missing widget is recorded as a failure naming it, but null is still returned.
template <class T> T* child(QWidget* dialog, const char* name)
{
    T* w = dialog->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

void clickIn(QWidget* dialog, const char* name)
{
    child<QAbstractButton>(dialog, name)->click();
}

// The journal dialog: the date, then "Удалить" (or "Отмена").
ModalDriver::Action clearJournal(const QDate& date, bool remove, QString* notice = nullptr)
{
    return [=](QWidget* dialog) {
        // The date is set before the notice is read, so the notice reflects the chosen date.
        child<QDateEdit>(dialog, "deDate")->setDate(date);
        if (notice)
            *notice = child<QLabel>(dialog, "laNotice")->text();
        clickIn(dialog, remove ? "btDelete" : "btCancel");
    };
}

// The archive dialog: the directory and the name typed, then "Начать".
ModalDriver::Action archiveAs(const QString& dir, const QString& name)
{
    return [=](QWidget* dialog) {
        child<QLineEdit>(dialog, "edDir")->setText(dir);
        child<QLineEdit>(dialog, "edName")->setText(name);
        clickIn(dialog, "btStart");
    };
}

// A result window: its title, header and lines are kept, then it is closed.
struct Seen
{
    QString title;
    QString header;
    QStringList lines;
};

ModalDriver::Action readAndClose(Seen* seen)
{
    // A TfrmLog yields only its lines, leaving header untouched; any other result window gives a
    // header label and a list whose rows join column 0 and column 1 with a dot, so "A" and "B"
    // become "A.B".
    return [seen](QWidget* dialog) {
        seen->title = dialog->windowTitle();
        if (auto* log = qobject_cast<TfrmLog*>(dialog)) {
            seen->lines = log->lines();
            clickIn(dialog, "btnClose");
            return;
        }
        seen->header = child<QLabel>(dialog, "paHeader")->text();
        auto* list = child<QTreeWidget>(dialog, "lvMessage");
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            seen->lines << list->topLevelItem(i)->text(0) + QLatin1Char('.') +
                               list->topLevelItem(i)->text(1);
        clickIn(dialog, "btClose");
    };
}

} // namespace

// "Очистить журнал": "Отмена" and "no" delete nothing; "yes" deletes the events before the
// date and keeps that day's.
TEST_F(AdminArea, ClearJournalThroughTheButton)
{
    ASSERT_TRUE(start());
    TfrAdminMain* f = admin();
    const QSqlDatabase db = dbAt(dbDir);
    // One event the day before the cut-off and one on it, so clearing up to 01.02.2002 may remove
    // only id 1.
    addEvent(db, 1, QDate(2002, 1, 31));
    addEvent(db, 2, QDate(2002, 2, 1));
    ASSERT_TRUE(bt(f, "btClearJournal")->isEnabled());

    // "Отмена" and "no" delete nothing.
    driver.then(clearJournal(QDate(2002, 2, 1), false));
    // With remove false the dialog's cancel is clicked, so no question follows.
    bt(f, "btClearJournal")->click();
    EXPECT_EQ(events(db), 2);
    QString notice;
    driver.then(clearJournal(QDate(2002, 2, 1), true, &notice));
    // The dialog accepts, but answering No to the confirmation must still leave both events.
    messages.answer(IMessageService::Answer::No);
    bt(f, "btClearJournal")->click();
    EXPECT_EQ(events(db), 2);
    EXPECT_TRUE(notice.contains(QStringLiteral("Все события произошедшие до 01.02.2002 будут "
                                               "удалены!!")))
        << notice.toStdString();

    // Cleared so the checks below see only this third attempt's texts.
    messages.clear();
    driver.then(clearJournal(QDate(2002, 2, 1), true));
    messages.answer(IMessageService::Answer::Yes);
    bt(f, "btClearJournal")->click();
    // Zero pending means the queued dialog action was used.
    EXPECT_EQ(driver.pending(), 0);
    EXPECT_TRUE(shown().contains(QStringLiteral("Вы действительно хотите очистить журнал ?")));
    EXPECT_TRUE(shown().contains(QStringLiteral("Записи журнала успешно удалены")));
    EXPECT_EQ(events(db), 1);
    // The survivor is event 2, dated on the cut-off day itself, so the cut-off is exclusive.
    EXPECT_EQ(Sql::scalar(db, QStringLiteral("SELECT EV_ID FROM EVENTS")).toInt(), 2);
}

TEST_F(AdminArea, ClearJournalIsRefusedToAnOperator)
{
    // An operator logged in with password 1 and the rights string as written; the tests then
    // expect no journal clearing for this login.
    addOperator(dbDir, QStringLiteral("Кузнецов"), QStringLiteral("1"), QStringLiteral("S  S   "));
    ASSERT_TRUE(start(QStringLiteral("Кузнецов"), QStringLiteral("1")));
    TfrAdminMain* f = admin();
    const QSqlDatabase db = dbAt(dbDir);
    addEvent(db, 1, QDate(2002, 1, 31));
    EXPECT_FALSE(bt(f, "btClearJournal")->isEnabled());
    messages.clear();
    // handled() is taken before the direct call; an unchanged count afterwards means no dialog
    // opened.
    const int dialogs = driver.handled();
    // Called directly, getting past the disabled button, to show that the method itself refuses.
    f->ClearEvents();
    EXPECT_EQ(driver.handled(), dialogs); // no dialog for an operator
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Доступ закрыт")});
    EXPECT_EQ(events(db), 1);
}

// The structure check runs the index rebuild first, then checks every table; the reference
// check shows its log.
TEST_F(AdminArea, StructureAndReferenceChecksShowTheirResults)
{
    ASSERT_TRUE(start());
    TfrAdminMain* f = admin();
    // Two result windows open in turn, the index rebuild first and the structure check second, so
    // the actions are queued in that order.
    Seen indexes, structure;
    driver.then(readAndClose(&indexes));
    driver.then(readAndClose(&structure));
    messages.clear();
    bt(f, "btCheckStruct")->click();
    // No message boxes are expected: the results go only into the two windows.
    EXPECT_TRUE(shown().isEmpty()) << shown().join('|').toStdString();
    EXPECT_EQ(indexes.title, QStringLiteral("Проверка и обновление индексов..."));
    EXPECT_EQ(indexes.header, QStringLiteral("Все индексы УСПЕШНО восстановлены"));
    // One line per table the database must hold, in check order; the rebuilt ones say so.
    QStringList rebuilt;
    // The expected lines are built from the required tables in the schema's order, each with the
    // rebuilt suffix.
    for (const Schema::RequiredTable& t : Schema::requiredTables())
        rebuilt << t.description + QStringLiteral(". Восстановлены");
    EXPECT_EQ(indexes.lines, rebuilt);
    EXPECT_EQ(structure.title, QStringLiteral("Проверка и воcстановление структуры БД..."));
    EXPECT_EQ(structure.header, QStringLiteral("Проверка стpуктуры БД прошла УСПЕШНО"));
    EXPECT_TRUE(structure.lines.contains(QStringLiteral("Журнал событий. Ошибок нет")))
        << structure.lines.join('|').toStdString();

    const QSqlDatabase db = dbAt(dbDir);
    // Every index the description gives the rebuilt tables is there again afterwards.
    int described = 0, present = 0;
    // Only tables on the index rebuild list are checked, and names are matched without regard to
    // case, whatever case the dialect reports.
    for (const TableDef& t : Schema::tables()) {
        if (!Schema::inIndexRebuildList(t.name))
            continue;
        const QStringList names = DbEngine::dialect(db).indexNames(db, t.name);
        for (const IndexDef& i : t.indexes) {
            ++described;
            const QString name = Schema::indexName(t, i);
            if (names.contains(name, Qt::CaseInsensitive))
                ++present;
            else
                ADD_FAILURE() << "missing index " << name.toStdString();
        }
    }
    // A positive count keeps the comparison below from passing when no index was described at all.
    EXPECT_GT(described, 0);
    EXPECT_EQ(present, described);

    // This card's STAFF of 99 is expected to be set to NULL by the reference check, as the last
    // assertion shows, while the log lines still report no violations.
    Sql::exec(db, QStringLiteral("INSERT INTO CARDS (CARD_ID, STAFF, CARD_NO, CARD_FAM) VALUES "
                                 "(3, 99, 1, 1)"));
    Seen integrity;
    driver.then(readAndClose(&integrity));
    messages.clear();
    bt(f, "btCheckIntegrity")->click();
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_EQ(integrity.title, QStringLiteral("Проверка целостности БД"));
    EXPECT_EQ(integrity.lines,
              (QStringList{QStringLiteral("Список устройств - нет нарушений целостности"),
                           QStringLiteral("Внутренние связи между таблицами - нет нарушений")}));
    EXPECT_TRUE(
        Sql::scalar(db, QStringLiteral("SELECT STAFF FROM CARDS WHERE CARD_ID = 3")).isNull());
}

// "Резервное копирование" and "Создать архив" through the buttons, on either engine: the
// chooser, the name with dots stored with underscores, a second archive of the same name refused.
TEST_F(AdminArea, BackupAndArchiveThroughTheButtons)
{
    ASSERT_TRUE(start());
    TfrAdminMain* f = admin();
    const QString target = home.makeDir(QStringLiteral("copy"));
    messages.clear();
    driver.then(Act::chooseDirectory(target));
    bt(f, "btBackup")->click();
    EXPECT_EQ(driver.pending(), 0);
    // The \r\n is part of the shown text, and the directory follows it exactly as chosen.
    EXPECT_TRUE(
        shown().contains(QStringLiteral("Резервная копия БД создана\r\nДиректория: ") + target))
        << shown().join('|').toStdString();
    // A typed folder that does not exist is offered to be made: "no" copies nothing, "yes"
    // makes it and copies into it.
    const QString typed = QDir(home.path()).filePath(QStringLiteral("later/copy"));
    // The No pass must leave the typed folder absent; the Yes pass creates it and backs up into
    // it.
    for (const bool yes : {false, true}) {
        messages.clear();
        messages.answer(yes ? IMessageService::Answer::Yes : IMessageService::Answer::No);
        driver.then(Act::chooseDirectory(typed));
        bt(f, "btBackup")->click();
        EXPECT_EQ(driver.pending(), 0);
        EXPECT_TRUE(
            shown().contains(QStringLiteral("Указанная директория не существует. Создать ?")));
        EXPECT_EQ(
            shown().contains(QStringLiteral("Резервная копия БД создана\r\nДиректория: ") + typed),
            yes)
            << shown().join('|').toStdString();
        EXPECT_EQ(QFileInfo(typed).isDir(), yes);
    }
    // A server database's copy is its pg_dump file.
    EXPECT_TRUE(QFileInfo::exists(QDir(target).filePath(
        TempHome::serverEngine() ? QStringLiteral("acsdata.dump") : QStringLiteral("acsdata.db"))));

    const QString dir = home.makeDir(QStringLiteral("archives"));
    // The name typed with dots, 01.02.2002, is expected as 01_02_2002.ZIP in the chosen directory.
    const QString zip = QDir(dir).filePath(QStringLiteral("01_02_2002.ZIP"));
    // The second pass reuses the name; the refusal leaves the dialog open, so a cancel action is
    // queued behind the archive action.
    for (const bool again : {false, true}) {
        messages.clear();
        driver.then(archiveAs(dir, QStringLiteral("01.02.2002")));
        if (again) // a name refused leaves the dialog open: it is cancelled then
            driver.then(ModalDriver::cancel());
        bt(f, "btArchive")->click();
        EXPECT_EQ(driver.pending(), 0);
        EXPECT_TRUE(shown().contains(again ? QStringLiteral("Архив с таким именем уже существует")
                                           : QStringLiteral("Архив БД успешно создан :\r\n") + zip))
            << shown().join('|').toStdString();
        // The chosen directory is stored in DirArchieve on both passes, including the refused one.
        EXPECT_EQ(DbArchive::DirArchieve.get(), dir);
    }
    // Only the one archive is present, hidden entries included, so the refused attempt left no
    // file behind.
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("01_02_2002.ZIP")});
}

// "Воcстановить из архива": a directory without archives says so and "Начать" stays off; the
// chosen archive is restored into an empty directory; the check box decides whether the console
// then works on the restored database (after the login there).
TEST_F(AdminArea, RestoreThroughTheButton)
{
    if (TempHome::serverEngine())
        GTEST_SKIP() << "archives of a database directory";
    ASSERT_TRUE(start());
    TfrAdminMain* f = admin();
    const QString dir = home.makeDir(QStringLiteral("archives"));
    // Starts true, so the check fails if the action never ran.
    bool startEnabled = true;
    driver.then([&](QWidget* dialog) {
        // answerPath supplies the path that the browse button then asks the message service for.
        messages.answerPath(dir);
        clickIn(dialog, "btBrowseArch");
        startEnabled = child<QPushButton>(dialog, "btStart")->isEnabled();
        clickIn(dialog, "btCancel");
    });
    messages.clear();
    bt(f, "btRestore")->click();
    EXPECT_TRUE(
        shown().contains(QStringLiteral("В выбранной директории архивные файлы не обнаружены")));
    EXPECT_FALSE(startEnabled);

    driver.then(archiveAs(dir, QStringLiteral("01.02.2002")));
    bt(f, "btArchive")->click();
    // With false, the restore goes into "restored" and the console stays on dbDir; with true, it
    // goes into "switched", and the login there needs a queued answer.
    for (const bool switchAfter : {false, true}) {
        const QString target =
            home.makeDir(switchAfter ? QStringLiteral("switched") : QStringLiteral("restored"));
        QStringList entries;
        driver.then([&](QWidget* dialog) {
            messages.answerPath(dir);
            clickIn(dialog, "btBrowseArch");
            auto* list = child<QComboBox>(dialog, "cbArchive");
            for (int i = 0; i < list->count(); ++i)
                entries << list->itemText(i);
            messages.answerPath(target);
            clickIn(dialog, "btBrowseTarget");
            child<QCheckBox>(dialog, "ckSwitch")->setChecked(switchAfter);
            clickIn(dialog, "btStart");
        });
        if (switchAfter)
            driver.then(ModalDriver::login(QStringLiteral("admin"), QString()));
        messages.clear();
        bt(f, "btRestore")->click();
        // Lets frames closed during a switch of database be deleted before the checks.
        settle();
        EXPECT_EQ(driver.pending(), 0) << switchAfter;
        // Exactly one archive is listed, and the entry ends with its file name.
        ASSERT_EQ(entries.size(), 1);
        EXPECT_TRUE(entries.first().endsWith(QStringLiteral("(файл \"01_02_2002.ZIP\")")))
            << entries.first().toStdString();
        EXPECT_TRUE(shown().contains(
            QStringLiteral("Воcстановление БД из архива прошло успешно\r\nДиректория: ") + target))
            << shown().join('|').toStdString();
        EXPECT_TRUE(QFileInfo::exists(QDir(target).filePath(QStringLiteral("acsdata.db"))));
        EXPECT_EQ(QDir(state.DatabaseDir).absolutePath(),
                  QDir(switchAfter ? target : dbDir).absolutePath());
    }
}

// On a server the restore goes into a new database on the same server, named in the dialog;
// the directory chooser and the switch are not offered there.
TEST_F(AdminArea, ServerRestoreThroughTheButton)
{
    if (!TempHome::serverEngine())
        GTEST_SKIP() << "the server's restore";
    ASSERT_TRUE(start());
    TfrAdminMain* f = admin();
    const QString dir = home.makeDir(QStringLiteral("archives"));
    driver.then(archiveAs(dir, QStringLiteral("01.02.2002")));
    bt(f, "btArchive")->click();
    // The new database's name is the server alias's database name plus a suffix.
    const QString name = home.server().database + QStringLiteral("_restored");
    bool offered = true;
    driver.then([&](QWidget* dialog) {
        messages.answerPath(dir);
        clickIn(dialog, "btBrowseArch");
        // Either control being visible counts as offered; both must be hidden on a server.
        offered = child<QToolButton>(dialog, "btBrowseTarget")->isVisibleTo(dialog) ||
                  child<QCheckBox>(dialog, "ckSwitch")->isVisibleTo(dialog);
        child<QLineEdit>(dialog, "edTarget")->setText(name);
        clickIn(dialog, "btStart");
    });
    messages.clear();
    bt(f, "btRestore")->click();
    settle();
    EXPECT_EQ(driver.pending(), 0);
    EXPECT_FALSE(offered);
    AliasDef restored = home.server();
    restored.database = name;
    EXPECT_TRUE(shown().contains(
        QStringLiteral("Воcстановление БД из архива прошло успешно\r\nБД: ") + restored.location()))
        << shown().join('|').toStdString();
    const QSqlDatabase main = dm->mainDb();
    EXPECT_EQ(Sql::scalar(main,
                          QStringLiteral("SELECT COUNT(*) FROM pg_database WHERE datname = ?"),
                          {name})
                  .toInt(),
              1);
    // Removes the restored database from the server after the checks; WITH (FORCE) also ends any
    // other sessions still connected to it.
    Sql::exec(main, QStringLiteral("DROP DATABASE ") + name + QStringLiteral(" WITH (FORCE)"));
}

// The archive dialog starts in the stored directory of archives; one that is gone is forgotten
// and the database directory offered instead. "Начать" needs both fields.
TEST_F(AdminArea, ArchiveDialogStartsInTheStoredDirectory)
{
    if (TempHome::serverEngine())
        GTEST_SKIP() << "archives of a database directory";
    ASSERT_TRUE(start());
    TfrAdminMain* f = admin();
    const QString stored = home.makeDir(QStringLiteral("stored"));
    // This path is never created, so the stored setting points at nothing.
    const QString gone = home.path() + QStringLiteral("/gone");
    struct Case
    {
        QString setting;
        QString offered;
        QString kept;
    };
    // An existing stored directory is offered and kept; a vanished one makes the dialog offer
    // dbDir and clears the setting.
    for (const Case& c : {Case{stored, stored, stored}, Case{gone, dbDir, QString()}}) {
        DbArchive::DirArchieve.set(c.setting);
        QString offered;
        bool startWithoutName = true;
        driver.then([&](QWidget* dialog) {
            offered = child<QLineEdit>(dialog, "edDir")->text();
            // The name is cleared, so Start must be disabled with only the directory filled.
            child<QLineEdit>(dialog, "edName")->clear();
            startWithoutName = child<QPushButton>(dialog, "btStart")->isEnabled();
            clickIn(dialog, "btCancel");
        });
        bt(f, "btArchive")->click();
        // Both sides are normalised, because the field may show native separators or a trailing
        // slash.
        EXPECT_EQ(QDir::cleanPath(QDir::fromNativeSeparators(offered)), QDir::cleanPath(c.offered));
        EXPECT_FALSE(startWithoutName);
        EXPECT_EQ(DbArchive::DirArchieve.get(), c.kept);
    }
}
