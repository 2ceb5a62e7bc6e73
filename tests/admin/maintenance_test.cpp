#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTime>

#include "adminarea.h"
#include "database/sqlexec.h"
#include "database/ui/fradminmain.h"

namespace {

QPushButton* bt(TfrAdminMain* f, const char* name)
{
    return f->findChild<QPushButton*>(QString::fromLatin1(name));
}

void addEvent(const QSqlDatabase& db, int id, const QDate& date)
{
    Sql::exec(db,
              QStringLiteral("INSERT INTO EVENTS (EV_ID, EV_DATE, EV_TIME, EV_TYPE, EV_CODE, "
                             "DEVICE) VALUES (?, ?, ?, 1, 1, 1)"),
              {id, date, QTime(9, 30)});
}

qlonglong events(const QSqlDatabase& db)
{
    return Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM EVENTS")).toLongLong();
}

} // namespace

// "Очистить журнал": a date that is not one is refused with nothing deleted; "no" deletes
// nothing; "yes" deletes the events before the date and keeps that day's.
TEST_F(AdminArea, ClearJournalThroughTheButton)
{
    ASSERT_TRUE(start());
    TfrAdminMain* f = admin();
    const QSqlDatabase db = dbAt(dbDir);
    addEvent(db, 1, QDate(2002, 1, 31));
    addEvent(db, 2, QDate(2002, 2, 1));
    ASSERT_TRUE(bt(f, "btClearJournal")->isEnabled());

    messages.clear();
    messages.answerInput(QStringLiteral("31.02.2002"));
    bt(f, "btClearJournal")->click();
    EXPECT_TRUE(messages.saw(QStringLiteral("Неверная дата: 31.02.2002")))
        << shown().join('|').toStdString();
    EXPECT_EQ(events(db), 2);

    messages.answerInput(QStringLiteral("01.02.2002"));
    messages.answer(IMessageService::Answer::No);
    bt(f, "btClearJournal")->click();
    EXPECT_EQ(events(db), 2);

    messages.clear();
    messages.answerInput(QStringLiteral("01.02.2002"));
    messages.answer(IMessageService::Answer::Yes);
    bt(f, "btClearJournal")->click();
    EXPECT_TRUE(shown().contains(QStringLiteral("Вы действительно хотите очистить журнал ?")));
    EXPECT_TRUE(shown().contains(QStringLiteral("Записи журнала успешно удалены")));
    EXPECT_EQ(events(db), 1);
    EXPECT_EQ(Sql::scalar(db, QStringLiteral("SELECT EV_ID FROM EVENTS")).toInt(), 2);
}

TEST_F(AdminArea, ClearJournalIsRefusedToAnOperator)
{
    addOperator(dbDir, QStringLiteral("Кузнецов"), QStringLiteral("1"), QStringLiteral("S  S   "));
    ASSERT_TRUE(start(QStringLiteral("Кузнецов"), QStringLiteral("1")));
    TfrAdminMain* f = admin();
    const QSqlDatabase db = dbAt(dbDir);
    addEvent(db, 1, QDate(2002, 1, 31));
    EXPECT_FALSE(bt(f, "btClearJournal")->isEnabled());
    messages.clear();
    messages.answerInput(QStringLiteral("01.02.2002"));
    messages.answer(IMessageService::Answer::Yes);
    f->ClearEvents();
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Доступ закрыт")});
    EXPECT_EQ(events(db), 1);
}

// The structure check runs the index rebuild first, then checks every table; the reference
// check shows its log.
TEST_F(AdminArea, StructureAndReferenceChecksShowTheirResults)
{
    ASSERT_TRUE(start());
    TfrAdminMain* f = admin();
    messages.clear();
    bt(f, "btCheckStruct")->click();
    ASSERT_EQ(shown().size(), 2) << shown().join('|').toStdString();
    EXPECT_TRUE(shown()[0].startsWith(
        QStringLiteral("Проверка и обновление индексов...\r\nВсе индексы УСПЕШНО восстановлены")));
    EXPECT_TRUE(shown()[1].startsWith(QStringLiteral(
        "Проверка и воcстановление структуры БД...\r\nПроверка стpуктуры БД прошла УСПЕШНО")));
    EXPECT_TRUE(shown()[1].contains(QStringLiteral("Журнал событий. Ошибок нет")));

    const QSqlDatabase db = dbAt(dbDir);
    Sql::exec(db, QStringLiteral("INSERT INTO CARDS (CARD_ID, STAFF, CARD_NO, CARD_FAM) VALUES "
                                 "(3, 99, 1, 1)"));
    messages.clear();
    bt(f, "btCheckIntegrity")->click();
    EXPECT_EQ(shown(),
              QStringList{QStringLiteral("Проверка целостности БД\r\n"
                                         "Список устройств - нет нарушений целостности\r\n"
                                         "Внутренние связи между таблицами - нет нарушений")});
    EXPECT_TRUE(
        Sql::scalar(db, QStringLiteral("SELECT STAFF FROM CARDS WHERE CARD_ID = 3")).isNull());
}

// "Резервное копирование" and "Создать архив" through the buttons: the chooser, the name with
// dots stored with underscores, a second archive of the same name refused.
TEST_F(AdminArea, BackupAndArchiveThroughTheButtons)
{
    ASSERT_TRUE(start());
    TfrAdminMain* f = admin();
    if (TempHome::serverEngine()) {
        messages.clear();
        bt(f, "btBackup")->click();
        EXPECT_EQ(shown(),
                  QStringList{QStringLiteral("Копии БД на сервере создаются средствами сервера")});
        return;
    }
    const QString target = home.makeDir(QStringLiteral("copy"));
    messages.clear();
    messages.answerPath(target);
    bt(f, "btBackup")->click();
    EXPECT_TRUE(
        shown().contains(QStringLiteral("Резервная копия БД создана\r\nДиректория: ") + target))
        << shown().join('|').toStdString();
    EXPECT_TRUE(QFileInfo::exists(QDir(target).filePath(QStringLiteral("acsdata.db"))));

    const QString dir = home.makeDir(QStringLiteral("archives"));
    const QString zip = QDir(dir).filePath(QStringLiteral("01_02_2002.ZIP"));
    for (const QString& expected :
         QStringList{QStringLiteral("Архив БД успешно создан :\r\n") + zip,
                     QStringLiteral("Архив с таким именем уже существует")}) {
        messages.clear();
        messages.answerPath(dir);
        messages.answerInput(QStringLiteral("01.02.2002"));
        bt(f, "btArchive")->click();
        EXPECT_TRUE(shown().contains(expected)) << shown().join('|').toStdString();
    }
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("01_02_2002.ZIP")});
}

// "Воcстановить из архива": a directory without archives says so; the chosen archive is
// restored into an empty directory; "no" to the switch keeps the current database.
TEST_F(AdminArea, RestoreThroughTheButton)
{
    if (TempHome::serverEngine())
        GTEST_SKIP() << "archives of a database directory";
    ASSERT_TRUE(start());
    TfrAdminMain* f = admin();
    const QString dir = home.makeDir(QStringLiteral("archives"));
    messages.clear();
    messages.answerPath(dir);
    bt(f, "btRestore")->click();
    EXPECT_TRUE(
        shown().contains(QStringLiteral("В выбранной директории архивные файлы не обнаружены")));

    messages.answerPath(dir);
    messages.answerInput(QStringLiteral("01.02.2002"));
    bt(f, "btArchive")->click();
    const QString target = home.makeDir(QStringLiteral("restored"));
    messages.clear();
    messages.answerPath(dir);
    messages.answerInput(QStringLiteral("01_02_2002.ZIP"));
    messages.answerPath(target);
    messages.answer(IMessageService::Answer::No);
    bt(f, "btRestore")->click();
    settle();
    EXPECT_TRUE(shown().contains(
        QStringLiteral("Воcстановление БД из архива прошло успешно\r\nДиректория: ") + target))
        << shown().join('|').toStdString();
    EXPECT_TRUE(QFileInfo::exists(QDir(target).filePath(QStringLiteral("acsdata.db"))));
    EXPECT_EQ(QDir(state.DatabaseDir).absolutePath(), QDir(dbDir).absolutePath());
}
