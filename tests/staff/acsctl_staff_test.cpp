/*
 * Tests acsctl staff import and export on StaffTest's database, using CSV files written into the
 * fixture's home directory. Import stores the good rows and reports each refused row by number,
 * exiting 1 when any row is refused. Malformed files are refused with a message, or their rows are
 * read exactly as written. Export prefixes formula-like cells with an apostrophe, and import
 * removes that prefix again; this round trip also goes through StaffExchange::writeCsv directly.
 */
#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include "database/sqlexec.h"
#include "staff/staffexchange.h"
#include "stafffixture.h"
#include "support/acsctlrun.h"

// acsctl staff import / export on the fixture's database.
namespace {

// Merged output lets each test search one r.out text for acsctl's messages.
AcsctlRun acsctl(const QString& home, const QStringList& args)
{
    return runAcsctl(home, args, {}, AcsctlRun::Merged);
}

} // namespace

TEST_F(StaffTest, ImportStoresGoodRowsAndReportsTheBadOne)
{
    // An existing pass takes the pair of the last row.
    const int holder = person(QStringLiteral("Держатель"));
    // The pass of "Держатель" has series 9 and number 500, which row 5 (Козлов) also asks for, so
    // that row is refused as a duplicate.
    Sql::exec(m_db,
              QStringLiteral("INSERT INTO CARDS (CARD_ID, STAFF, CARD_NO, CARD_FAM, VALID) VALUES "
                             "(?, ?, ?, ?, ?)"),
              {880001, holder, 500, 9, false});
    const QString csv = m_home.file(QStringLiteral("staff.csv"));
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        QStringLiteral("Фамилия;Имя;Отчество;Таб №;Подразделение;Должность;Серия;Пропуск №;Выдан;"
                       "Действителен\n"
                       "Иванов;Иван;;101;Склад;Кладовщик;1;100;01.03.2026;31.12.2026\n"
                       "Петров;Петр;Петрович;102;Охрана труда;Инженер;1;256000;;\n"
                       "\"Сидоров; мл.\";Сидор;;103;Склад;Грузчик;;;;\n"
                       "Козлов;;;104;Склад;Грузчик;9;500;;\n"
                       ";Без;Фамилии;105;Склад;Грузчик;;;;\n")
            .toUtf8());
    f.close();
    const AcsctlRun r =
        acsctl(m_home.path(), {QStringLiteral("staff"), QStringLiteral("import"), csv});
    EXPECT_EQ(r.code, 1) << r.out.toStdString();
    EXPECT_TRUE(
        r.out.contains(QStringLiteral("Строка 3 не принята: Номер пропуска -число от 1 до 65 535")))
        << r.out.toStdString();
    EXPECT_TRUE(
        r.out.contains(QStringLiteral("Строка 5 не принята: Карта с таким номером уже существует")))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Строка 6 не принята: Для сохранения формы")))
        << r.out.toStdString();
    // The three people are the holder, Иванов and Сидоров. The two cards are the holder's 500 and
    // Иванов's 100, because refused rows store neither a person nor a pass.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM STAFF")), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CARDS")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM STAFF WHERE LAST_NAME = ?"),
                    {QStringLiteral("Сидоров; мл.")}),
              1);
    // "Склад" and "Кладовщик", "Грузчик" were created once each; "Охрана труда" was there.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM LIST_EL WHERE NAME = ?"),
                    {QStringLiteral("Склад")}),
              1);
    // "Грузчик" is used on three rows but stored as one list entry.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM LIST_EL WHERE NAME = ?"),
                    {QStringLiteral("Грузчик")}),
              1);

    // Export writes the dates back in dd.MM.yyyy and quotes the surname that contains the
    // separator, so the rows come out as they were imported.
    const QString outFile = m_home.file(QStringLiteral("out.csv"));
    const AcsctlRun e =
        acsctl(m_home.path(), {QStringLiteral("staff"), QStringLiteral("export"), outFile});
    EXPECT_EQ(e.code, 0) << e.out.toStdString();
    QFile in(outFile);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(in.readAll());
    EXPECT_TRUE(text.contains(
        QStringLiteral("Иванов;Иван;;101;Склад;Кладовщик;1;100;01.03.2026;31.12.2026")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\"Сидоров; мл.\";Сидор;;103;Склад;Грузчик;;;;")))
        << text.toStdString();
}

// Files no spreadsheet would write: each is refused with a clear message, or its rows are
// read exactly as written; nothing half-read is stored.
TEST_F(StaffTest, HostileImportFilesAreRefusedOrReadExactly)
{
    const QByteArray head = "Фамилия;Имя;Отчество;Таб №;Подразделение;Должность;Серия;Пропуск №;"
                            "Выдан;Действителен\n";
    // One name followed by 2000 ";x" fields gives 2001 columns, which is over the 1024 limit.
    QByteArray wide = "Широкий";
    for (int i = 0; i < 2000; ++i)
        wide += ";x";
    struct Case
    {
        const char* what;
        QByteArray body;
        int code;
        const char* message;
        int staff; // rows in STAFF afterwards
        const char* kept = nullptr; // a surname stored
    };
    const QList<Case> cases{
        {"a quote inside a field is a character",
         head + "Ива\"нов;Иван;;201;Склад;Кладовщик;;;;\nПетров;Петр;;202;Склад;Кладовщик;;;;\n",
         0, "Принято сотрудников: 2, отклонено строк: 0", 2, "Ива\"нов"},
        {"not UTF-8: refused whole, naming the line",
         head + "Петров;Петр;;202;Склад;Кладовщик;;;;\n" +
             QByteArray("\xCF\xE5\xF2\xF0\xEE\xE2;;;203;\xD1\xEA\xEB\xE0\xE4;x;;;;\n"),
         1, "не в кодировке UTF-8 (строка 3)", 0},
        {"a value longer than its column refuses its row",
         head + QByteArray(51 * 2, 'x') + ";;;204;Склад;Кладовщик;;;;\n" +
             QString(51, QChar(0x416)).toUtf8() + ";;;205;Склад;Кладовщик;;;;\n" +
             "Петров;Петр;;1234567890123456;Склад;Кладовщик;;;;\n" +
             "Сидоров;Сидор;;206;Склад;Кладовщик;;;;\n",
         1, "Строка 3 не принята: поле \"Фамилия\" длиннее 50 знаков", 1, "Сидоров"},
        {"too many columns", head + wide + "\n", 1, "больше 1024 столбцов", 0},
        {"a quoted field never closed", head + "\"Иванов;Иван;;201;Склад;Кладовщик;;;;\n", 1,
         "Строка 2: не закрыты кавычки", 0},
    };
    const QString csv = m_home.file(QStringLiteral("hostile.csv"));
    for (const Case& c : cases) {
        // Each case starts from an empty STAFF table, so the staff count is checked per case.
        Sql::exec(m_db, QStringLiteral("DELETE FROM STAFF"));
        QFile f(csv);
        // Truncate keeps a longer earlier body from leaving stray bytes after a shorter one.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.body);
        f.close();
        const AcsctlRun r =
            acsctl(m_home.path(), {QStringLiteral("staff"), QStringLiteral("import"), csv});
        EXPECT_EQ(r.code, c.code) << c.what << "\n" << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QString::fromUtf8(c.message)))
            << c.what << "\n" << r.out.toStdString();
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM STAFF")), c.staff) << c.what;
        if (c.kept)
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM STAFF WHERE LAST_NAME = ?"),
                            {QString::fromUtf8(c.kept)}),
                      1)
                << c.what;
    }

    // A directory or a device is not a file to read.
    const AcsctlRun dir =
        acsctl(m_home.path(), {QStringLiteral("staff"), QStringLiteral("import"), m_home.path()});
    EXPECT_EQ(dir.code, 1);
    EXPECT_TRUE(dir.out.contains(QStringLiteral("Не удалось открыть файл"))) << dir.out.toStdString();
}

// Cells a spreadsheet would run as formulas go out with an apostrophe and come back as they
// were.
TEST_F(StaffTest, ExportGuardsFormulasAndImportReadsThemBack)
{
    // The surname contains quotes and the separator, so it is written quoted, with each inner
    // quote doubled.
    const QString name = QStringLiteral("=HYPERLINK(\"http://x\";\"y\")");
    const QString depart = QStringLiteral("+cmd|' /C calc'!A0");
    const QString csv = m_home.file(QStringLiteral("f.csv"));
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QBuffer buf;
        buf.open(QIODevice::WriteOnly);
        StaffExchange::writeCsv(buf, {StaffExchange::header(),
                                      {name, QStringLiteral("-1"), QStringLiteral("@x"),
                                       QStringLiteral("301"), depart, QStringLiteral("Кладовщик")}});
        f.write(buf.data());
    }
    QFile written(csv);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(written.readAll());
    written.close();
    // Cells starting with "=", "+" or "@" go out with a leading apostrophe, while "-1" goes out
    // unchanged.
    EXPECT_TRUE(text.contains(QStringLiteral("\"'=HYPERLINK(\"\"http://x\"\";\"\"y\"\")\";-1;'@x;301;")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("'+cmd|' /C calc'!A0"))) << text.toStdString();

    const AcsctlRun r =
        acsctl(m_home.path(), {QStringLiteral("staff"), QStringLiteral("import"), csv});
    EXPECT_EQ(r.code, 0) << r.out.toStdString();
    // Import removes the apostrophes, so the stored surname, first name and patronymic equal the
    // original values.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM STAFF WHERE LAST_NAME = ? AND "
                                   "FIRST_NAME = ? AND PATRONOMIC = ?"),
                    {name, QStringLiteral("-1"), QStringLiteral("@x")}),
              1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM LIST_EL WHERE NAME = ?"), {depart}), 1);
}
