#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include "database/sqlexec.h"
#include "stafffixture.h"
#include "support/acsctlrun.h"

// acsctl staff import / export on the fixture's database.
namespace {

AcsctlRun acsctl(const QString& home, const QStringList& args)
{
    return runAcsctl(home, args, {}, AcsctlRun::Merged);
}

} // namespace

TEST_F(StaffTest, ImportStoresGoodRowsAndReportsTheBadOne)
{
    // An existing pass takes the pair of the last row.
    const int holder = person(QStringLiteral("Держатель"));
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
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM STAFF")), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CARDS")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM STAFF WHERE LAST_NAME = ?"),
                    {QStringLiteral("Сидоров; мл.")}),
              1);
    // "Склад" and "Кладовщик", "Грузчик" were created once each; "Охрана труда" was there.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM LIST_EL WHERE NAME = ?"),
                    {QStringLiteral("Склад")}),
              1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM LIST_EL WHERE NAME = ?"),
                    {QStringLiteral("Грузчик")}),
              1);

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
