/*
 * Tests the printed reports end to end: ReportData queries the fixture's database, each TqrRep
 * fill function lays rows into a ReportEngine, prepare() lays out the pages, and writePdf()
 * renders them. The fixture adds helpers that store access rights, passes loaded into controllers,
 * passes without holders and people without passes, and gives every request a fixed title, owner
 * and print time. Tests read the laid-out texts with pageTexts(), which needs prepare() first, and
 * read PDFs with pdftotext when it is installed. A parameterised suite runs all eleven fill
 * functions with common and very long names, positions and rooms, and checks that nothing is
 * clipped, cut short or overlapping.
 */
#include <algorithm>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include "common/reportengine.h"
#include "database/lists.h"
#include "database/sqlexec.h"
#include "events/eventjournal.h"
#include "events/eventsfixture.h"
#include "events/qrrep2.h"
#include "events/qrrep21.h"
#include "events/qrrep23.h"
#include "events/qrrep24.h"
#include "events/qrrep3.h"
#include "events/qrrep4.h"
#include "events/qrrep41.h"
#include "events/qrrep5.h"
#include "events/qrrep51.h"
#include "events/qrrep6.h"
#include "events/qrrep61.h"
#include "events/reportdata.h"
#include "events/reportlayout.h"
#include "staff/staffrepository.h"

namespace {

// The text of a PDF as pdftotext reads it; empty when the tool is missing.
QString pdfText(const QString& path)
{
    // Checking for the tool first returns an empty string at once instead of starting a process
    // that cannot run; callers treat empty as a reason to skip.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        return QString();
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Page texts in page order; callers run prepare() first, because pages() holds only the last
// layout.
QStringList allTexts(const ReportEngine& report)
{
    QStringList out;
    for (int p = 0; p < report.pages().size(); ++p)
        out << report.pageTexts(p);
    return out;
}

class ReportTest : public EventsTest
{
protected:
    // A fixed owner and print time make the header and the print date predictable; the department
    // test finds that time formatted in the PDF.
    ReportRequest request(const QString& title = QStringLiteral("Отчет"))
    {
        ReportRequest r;
        r.title = title;
        r.owner = QStringLiteral("ООО Ромашка");
        r.printed = QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30));
        return r;
    }
    // A STAFF_LIST row grants the person access on the device with the given ACCS value, always in
    // zone 0.
    void right(int device, int staff, int accs)
    {
        Sql::exec(m_db,
                  QStringLiteral("INSERT INTO STAFF_LIST (DEVICE, STAFF, ACCS, ZONENO) "
                                 "VALUES (?, ?, ?, 0)"),
                  {device, staff, accs});
    }
    // A CARD_LIST row marks the pass as stored in the controller, with ACCS and zone 0.
    void loaded(int device, int card)
    {
        Sql::exec(m_db,
                  QStringLiteral("INSERT INTO CARD_LIST (DEVICE, CARD, ACCS, ZONENO) "
                                 "VALUES (?, ?, 0, 0)"),
                  {device, card});
    }
    // The pass has series 7 and no holder, so it prints as "7-900" or "7 - 777" when a report
    // includes it; its id comes from the fixture's shared counter.
    int freePass(int number)
    {
        const int id = ++m_nextId;
        Sql::exec(m_db,
                  QStringLiteral("INSERT INTO CARDS (CARD_ID, CARD_NO, CARD_FAM, VALID, IS_DEL) "
                                 "VALUES (?, ?, 7, ?, ?)"),
                  {id, number, false, false});
        return id;
    }
    // The tab number is the id as text and the first name is always Петр, which is why the tests
    // look for "Петров Петр" and "Безпропускный Петр".
    int personWithoutPass(const QString& last, int dep)
    {
        const int id = ++m_nextId;
        Sql::exec(m_db,
                  QStringLiteral("INSERT INTO STAFF (STAFF_ID, TAB_NO, LAST_NAME, FIRST_NAME, "
                                 "DEPART) VALUES (?, ?, ?, ?, ?)"),
                  {id, QString::number(id), last, QStringLiteral("Петр"), dep});
        return id;
    }
};

} // namespace

// Both people must be listed, the one without a pass with "нет" in the pass column; the free pass
// has no holder and must produce no row.
TEST_F(ReportTest, DepartmentListSaysNoForAPersonWithoutAPassAndLeavesFreePassesOut)
{
    const int dep = depart(QStringLiteral("Охрана"));
    person(QStringLiteral("Иванов"), QStringLiteral("Иван"), dep, 501, nullptr);
    personWithoutPass(QStringLiteral("Безпропускный"), dep);
    freePass(777);
    ReportData data(m_db);
    const QList<QVariantList> rows = data.staffByDepartment();
    ASSERT_EQ(rows.size(), 2); // no nameless row for the free pass
    ReportEngine report;
    ASSERT_TRUE(
        TqrRep24::fill(report, data, request(QStringLiteral("Список сотрудников по отделам")))
            .isEmpty());
    // prepare() lays out the pages; the page texts and the PDF below both depend on it.
    report.prepare();
    const QStringList texts = allTexts(report);
    EXPECT_TRUE(texts.contains("нет"));
    EXPECT_TRUE(texts.contains("1 - 501"));
    EXPECT_FALSE(texts.contains("7 - 777"));
    EXPECT_TRUE(texts.contains("ООО Ромашка"));
    EXPECT_TRUE(texts.contains("Стр. 1"));
    EXPECT_TRUE(texts.contains("Подразделение: Охрана"));

    const QString pdf = m_home.file(QStringLiteral("departments.pdf"));
    ASSERT_TRUE(report.writePdf(pdf));
    const QString text = pdfText(pdf);
    // The in-memory checks above have already run; only the PDF checks are skipped without the
    // tool.
    if (text.isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    EXPECT_TRUE(text.contains(QStringLiteral("Безпропускный Петр"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Список сотрудников по отделам")));
    EXPECT_TRUE(text.contains(QStringLiteral("Дата печати : 05.03.2024 ( 10:20:30 )")));
    EXPECT_FALSE(text.contains(QStringLiteral("777")));
}

// Each fill function returns an empty string on success or the refusal text; with no rights and no
// loaded passes, both reports refuse with their own messages.
TEST_F(ReportTest, EmptyRightsAndAccessReportsAreRefusedWithTheirMessages)
{
    const int dep = depart(QStringLiteral("Склад"));
    int card = 0;
    const int ivanov = person(QStringLiteral("Иванов"), QStringLiteral("Иван"), dep, 501, &card);
    personWithoutPass(QStringLiteral("Петров"), dep); // neither rights nor a loaded pass
    const int door = device(QStringLiteral("Дверь"));
    const int gate = device(QStringLiteral("Ворота"));
    ReportData data(m_db);
    ReportEngine report;
    EXPECT_EQ(TqrRep21::fill(report, data, request()), "Нет сотрудников с правами доступа");
    EXPECT_EQ(TqrRep2::fill(report, data, request()),
              "Нет данных для отчета\r\nВ устройствах  нет пропусков");

    // Ivanov gets rights on two controllers, but only the door holds loaded passes.
    right(door, ivanov, 0);
    right(gate, ivanov, 2);
    loaded(door, card);
    loaded(door, freePass(900)); // a loaded pass without an owner is still a loaded pass
    ASSERT_TRUE(TqrRep21::fill(report, data, request()).isEmpty());
    report.prepare();
    QStringList texts = allTexts(report);
    // Two rights rows for the same person still print the name once.
    EXPECT_EQ(texts.count("Иванов Иван"), 1); // printed on the person's first row only
    EXPECT_TRUE(texts.contains("Разрешен"));
    EXPECT_TRUE(texts.contains("Охрана"));
    EXPECT_FALSE(texts.contains("Петров Петр"));

    // The access report must list both the owned pass and the holderless one loaded into the door.
    ASSERT_TRUE(TqrRep2::fill(report, data, request()).isEmpty());
    report.prepare();
    texts = allTexts(report);
    EXPECT_TRUE(texts.contains("1-501"));
    EXPECT_TRUE(texts.contains("7-900"));
    EXPECT_FALSE(texts.contains("Петров Петр"));
    EXPECT_TRUE(texts.contains("Дверь"));
    // One controller only: the gate holds nothing.
    ReportRequest gateOnly = request();
    // Restricting the request to the gate leaves only a controller with rights but no loaded
    // passes, so the report refuses again.
    gateOnly.deviceId = gate;
    EXPECT_EQ(TqrRep2::fill(report, data, gateOnly),
              "Нет данных для отчета\r\nВ устройствах  нет пропусков");
}

TEST_F(ReportTest, FilteredJournalReportPrintsOnlyTheFilteredPerson)
{
    const int dep = depart(QStringLiteral("Цех"));
    int c1 = 0, c2 = 0;
    const int onil = person(QStringLiteral("О'Нил"), QStringLiteral("Шон"), dep, 11, &c1);
    const int other = person(QStringLiteral("Смирнов"), QStringLiteral("Олег"), dep, 12, &c2);
    const int door = device(QStringLiteral("Проходная"));
    const QDate day(2024, 3, 4);
    event(day, QTime(9, 0), door, c1, onil, 102, 11);
    event(day, QTime(9, 5), door, c2, other, 102, 12);
    const int noPass = event(day, QTime(9, 10), door, 0, 0, 103, 0);
    // Clearing FCARD as well makes this event's pass series 0 and number 0, which the device
    // report below prints as "-".
    Sql::exec(m_db, QStringLiteral("UPDATE EVENTS SET FCARD = 0 WHERE EV_ID = ?"), {noPass});

    ReportData data(m_db);
    ReportRequest r = request(QStringLiteral("Журнал"));
    r.from = r.to = day;
    ReportEngine report;
    ASSERT_TRUE(TqrRep41::fill(report, data, r).isEmpty());
    report.prepare();
    QStringList texts = allTexts(report);
    EXPECT_TRUE(texts.contains("Смирнов Олег"));

    // The doubled apostrophe in the filter literal stands for the single one in the stored name.
    r.filter =
        FilterExpr::parse(QStringLiteral("(STAFF_NAME='О''Нил Шон')"), EventJournal::fields());
    ASSERT_TRUE(TqrRep41::fill(report, data, r).isEmpty());
    report.prepare();
    texts = allTexts(report);
    EXPECT_TRUE(texts.contains("О'Нил Шон"));
    EXPECT_FALSE(texts.contains("Смирнов Олег"));
    EXPECT_EQ(report.rowCount(), 1);

    // The person's and the controller's reports name their subject under the title.
    r.filter = FilterExpr();
    r.staffId = other;
    r.deviceId = door;
    ASSERT_TRUE(TqrRep5::fill(report, data, r).isEmpty());
    report.prepare();
    EXPECT_TRUE(allTexts(report).contains("Смирнов Олег (Цех)"));
    // Smirnov has exactly one event that day.
    EXPECT_EQ(report.rowCount(), 1);
    ASSERT_TRUE(TqrREP6::fill(report, data, r).isEmpty());
    report.prepare();
    texts = allTexts(report);
    EXPECT_TRUE(texts.contains("Проходная"));
    EXPECT_TRUE(texts.contains("-")); // series 0 and number 0
    EXPECT_TRUE(texts.contains("1 - 12"));
    // The device report lists all three events at the door: the two passages and the one without a
    // pass.
    EXPECT_EQ(report.rowCount(), 3);
}

// A passage of a pass without a holder is printed with its pass and an empty person.
TEST_F(ReportTest, JournalReportsPrintAPassWithoutAHolder)
{
    const int dep = depart(QStringLiteral("Цех"));
    int owned = 0;
    const int onil = person(QStringLiteral("О'Нил"), QStringLiteral("Шон"), dep, 11, &owned);
    const int freed = freePass(345);
    const int door = device(QStringLiteral("Проходная"));
    const QDate day(2024, 3, 4);
    event(day, QTime(9, 0), door, owned, onil, 102, 11);
    const int passage = event(day, QTime(9, 5), door, freed, 0, 102, 345);
    // Series 7 matches the free pass, so the holderless passage prints as "7 - 345".
    Sql::exec(m_db, QStringLiteral("UPDATE EVENTS SET FCARD = 7 WHERE EV_ID = ?"), {passage});

    ReportData data(m_db);
    // rows[1] is the later passage; its card text is set, while the person and department are
    // empty strings rather than a placeholder.
    const QList<QVariantList> rows = data.journal(day, day, FilterExpr());
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1][ReportData::EvCard].toString(), QStringLiteral("7 - 345"));
    EXPECT_EQ(rows[1][ReportData::EvStaff].toString(), QString());
    EXPECT_EQ(rows[1][ReportData::EvDepart].toString(), QString());

    ReportRequest r = request(QStringLiteral("Журнал"));
    r.from = r.to = day;
    r.deviceId = door;
    ReportEngine report;
    ASSERT_TRUE(TqrREP4::fill(report, data, r).isEmpty());
    report.prepare();
    // The report restricted to the door must list both passages, including the holderless one.
    EXPECT_EQ(report.rowCount(), 2);
    EXPECT_TRUE(allTexts(report).contains("7 - 345"));
    ASSERT_TRUE(TqrREP6::fill(report, data, r).isEmpty());
    report.prepare();
    EXPECT_EQ(report.rowCount(), 2);
    EXPECT_TRUE(allTexts(report).contains("7 - 345"));
}

TEST_F(ReportTest, ThreeMarkedPersonsGiveThreeCardsWithTheirFieldsUnderTheRightCaptions)
{
    // Two field definitions whose screen order is the reverse of their GLOBAL order.
    Sql::exec(m_db, QStringLiteral("DELETE FROM FLDS"));
    Sql::exec(m_db,
              QStringLiteral("INSERT INTO LIST_EL (GLOBAL, LIST, EL, CODE, NAME) VALUES "
                             "(9001, 900, 1, 'H', 'Рост'), (9002, 900, 2, 'B', 'Группа крови')"));
    Sql::exec(m_db, QStringLiteral("INSERT INTO FLDS (OBJ, CHEM, FIELDDEF, IDX) VALUES "
                                   "(50, 0, 9001, 2), (50, 0, 9002, 1)"));
    const int dep = depart(QStringLiteral("Охрана"));
    QList<int> ids;
    const QStringList memos = {QStringLiteral("180\nII"), QStringLiteral("175"), QString()};
    for (int i = 0; i < 3; ++i) {
        const int id = person(QStringLiteral("Сотрудник%1").arg(i), QStringLiteral("Имя"), dep,
                              100 + i, nullptr);
        Sql::exec(m_db, QStringLiteral("UPDATE STAFF SET ADDFIELDS = ? WHERE STAFF_ID = ?"),
                  {memos[i], id});
        ids << id;
    }
    // This person is not in staffIds and must appear on no card.
    person(QStringLiteral("Лишний"), QStringLiteral("Имя"), dep, 200, nullptr);
    // The first has a photograph too wide for its box, the second one that cannot be read.
    QImage photo(260, 160, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "JPG");
    // The second person's photo bytes are not an image, so that card must carry no picture.
    const QByteArray photos[] = {jpeg, QByteArray("not a picture")};
    for (int i = 0; i < 2; ++i)
        Sql::exec(m_db, QStringLiteral("UPDATE STAFF SET PHOTO = ? WHERE STAFF_ID = ?"),
                  {StaffRepository::photoToDb(m_db, photos[i]), ids[i]});
    ReportData data(m_db);
    ReportRequest r = request();
    r.staffIds = ids;
    ReportEngine report;
    ASSERT_TRUE(TqrRep3::fill(report, data, r).isEmpty());
    // prepare() returns the page count: one card per marked person.
    ASSERT_EQ(report.prepare(), 3);
    struct Expected
    {
        QString blood, height;
    } expected[] = {{"II", "180"}, {"<нет записи>", "175"}, {"", ""}};
    for (int p = 0; p < 3; ++p) {
        const QStringList t = report.pageTexts(p);
        EXPECT_TRUE(
            t.contains(QStringLiteral("Учетная карточка сотрудника Сотрудник%1 Имя ").arg(p)))
            << t.join('|').toStdString();
        EXPECT_FALSE(t.join('|').contains("Лишний"));
        const int blood = int(t.indexOf("Группа крови"));
        const int height = int(t.indexOf("Рост"));
        ASSERT_GE(blood, 0);
        ASSERT_GE(height, 0);
        EXPECT_LT(blood, height); // screen order
        // An empty expectation means the caption's neighbouring text is not compared at all.
        const QString bloodValue = expected[p].blood.isEmpty() ? QString() : t.value(blood + 1);
        EXPECT_EQ(bloodValue, expected[p].blood) << p;
        if (!expected[p].height.isEmpty())
            EXPECT_EQ(t.value(height + 1), expected[p].height) << p;
        EXPECT_TRUE(t.contains(QStringLiteral("1-%1").arg(100 + p)));
        QList<QSizeF> pictures;
        for (const ReportEngine::Item& item : report.pages()[p].items)
            if (item.band == ReportEngine::Band::Image)
                pictures << item.rect.size();
        // Only the first card has a readable photo, so only page 0 may hold an image item.
        ASSERT_EQ(pictures.size(), p == 0 ? 1 : 0) << p;
        if (p == 0) // 130 / 260 of its pixels, proportions kept
            EXPECT_NEAR(pictures[0].width() / pictures[0].height(), 260.0 / 160.0, 1e-6);
    }
    // When ACS_SCREENSHOTS names a folder, the PDF is kept there for viewing; otherwise it goes to
    // the fixture's home folder.
    const QString shots = qEnvironmentVariable("ACS_SCREENSHOTS");
    const QString pdf = shots.isEmpty() ? m_home.file(QStringLiteral("cards.pdf"))
                                        : QDir(shots).filePath(QStringLiteral("cards.pdf"));
    ASSERT_TRUE(report.writePdf(pdf));
}

// Staff-side reports print series and number joined by a bare hyphen. Event reports put spaces
// around the hyphen and print "-" only when both values are 0: {1, 0} still gives "1 - 0".
TEST(ReportTexts, PassesPrintAsTheReportsSpellThem)
{
    struct Case
    {
        QVariant series, number;
        QString staff, event;
    } cases[] = {
        {0, 0, "0-0", "-"},
        {1, 0, "1-0", "1 - 0"},
        {0, 5, "0-5", "0 - 5"},
        {12, 345, "12-345", "12 - 345"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReportData::passText(c.series, c.number), c.staff);
        EXPECT_EQ(ReportData::eventPassText(c.series, c.number), c.event);
    }
}

// The texts of one report's items as printed: a broken text's lines, else the text.
QStringList printedLines(const ReportEngine& report)
{
    QStringList out;
    for (const ReportEngine::Page& page : report.pages())
        for (const ReportEngine::Item& item : page.items)
            out << (item.lines.isEmpty() ? QStringList{item.text} : item.lines);
    return out;
}

// Names, positions, departments and rooms print whole in every report, whatever their length:
// a long one breaks into lines (its row grows), nothing is cut short, and two rooms whose names
// differ at the end print as two.
class ReportWholeTexts : public ReportTest, public ::testing::WithParamInterface<bool>
{
};

// The parameter chooses common or very long texts; both runs must pass the same whole-text checks.
TEST_P(ReportWholeTexts, PrintWholeInEveryReport)
{
    const bool longTexts = GetParam();
    // The padding is added to both the position and the department, so in the long run neither
    // fits its column on one line.
    const QString pad = longTexts ? QStringLiteral(" Управления капитального строительства и "
                                                   "эксплуатации зданий")
                                  : QString();
    Lists lists(m_db);
    // The position is added to the OCUPATES list, and its returned id is stored as the person's
    // OCUPATE.
    const auto positions = lists.headByCode(QStringLiteral("OCUPATES"));
    ASSERT_TRUE(positions.has_value());
    const QString position = QStringLiteral("Начальник службы безопасности") + pad;
    const int chief = lists.addItem(positions->global, ++m_nextId, QVariant(), position, QVariant());
    const QString department = QStringLiteral("Служба безопасности") + pad;
    const int dep = depart(department);
    const QString last = longTexts ? QStringLiteral("Римский-Корсаков-Мусоргский-Бородин")
                                   : QStringLiteral("О'Нил");
    const QString first = longTexts ? QStringLiteral("Константин-Александр") : QStringLiteral("Константин");
    int card = 0;
    const int onil = person(last, first, dep, 3458, &card);
    Sql::exec(m_db,
              QStringLiteral("UPDATE STAFF SET PATRONOMIC = ?, OCUPATE = ? WHERE STAFF_ID = ?"),
              {QStringLiteral("Александрович"), chief, onil});
    // The two rooms differ only in their last character, so cutting a name short would make them
    // look alike.
    const QString room = longTexts ? QStringLiteral("Помещение с замком N ")
                                   : QStringLiteral("Главный вход ");
    const int door1 = device(room + QLatin1Char('1'));
    const int door4 = device(room + QLatin1Char('4'));
    for (int door : {door1, door4}) {
        right(door, onil, 1);
        loaded(door, card);
    }
    const QDate day(2024, 3, 4);
    // Sixty passages one minute apart alternate door1 on even i and door4 on odd i: 30 each. The
    // holderless event at 13:30 brings door1 to 31, the counts checked in the PDF below.
    for (int i = 0; i < 60; ++i)
        event(day, QTime(8, 0).addSecs(i * 60), i % 2 ? door4 : door1, card, onil, 102, 3458);
    event(day, QTime(13, 30), door1, 0, 0, 118, 99999);

    ReportData data(m_db);
    ReportRequest r =
        request(QStringLiteral("Журнал событий за период  с 04 мар. 2024 по 04 мар. 2024 года"));
    r.from = r.to = day;
    r.staffId = onil;
    r.staffIds = {onil};
    // Every field a fill function may read is set, so each report has a subject, a period and a
    // controller.
    r.deviceId = door1;
    using Fill = QString (*)(ReportEngine&, const ReportData&, const ReportRequest&);
    const struct
    {
        const char* name;
        Fill fill;
        QStringList whole; // texts that must print whole (joined from their lines)
    } reports[] = {
        {"TqrRep2", &TqrRep2::fill, {position}},
        {"TqrRep21", &TqrRep21::fill, {position, room + QLatin1Char('1'), room + QLatin1Char('4')}},
        {"TqrRep23", &TqrRep23::fill, {position, department}},
        {"TqrRep24", &TqrRep24::fill, {position}},
        {"TqrRep3", &TqrRep3::fill, {position, department, last}},
        {"TqrREP4", &TqrREP4::fill, {}},
        {"TqrRep41", &TqrRep41::fill, {department, room + QLatin1Char('1'), room + QLatin1Char('4')}},
        {"TqrRep5", &TqrRep5::fill, {room + QLatin1Char('1'), room + QLatin1Char('4')}},
        {"TqrRep51", &TqrRep51::fill, {}},
        {"TqrREP6", &TqrREP6::fill, {}},
        {"TqrRep61", &TqrRep61::fill, {}}};
    for (const auto& rep : reports) {
        SCOPED_TRACE(rep.name);
        ReportEngine report;
        ASSERT_TRUE(rep.fill(report, data, r).isEmpty());
        report.prepare();
        EXPECT_GT(report.rowCount(), 0);
        for (int p = 0; p < report.pages().size(); ++p)
            EXPECT_EQ(report.clippedTexts(p).join(QStringLiteral(" | ")).toStdString(), "")
                << "page " << p + 1;
        // Every text is on its item whole, and its printed lines put together give it back.
        const QStringList texts = allTexts(report);
        for (const QString& t : rep.whole)
            EXPECT_TRUE(std::any_of(texts.cbegin(), texts.cend(),
                                    [&](const QString& s) { return s.contains(t); }))
                << t.toStdString();
        for (const ReportEngine::Page& page : report.pages())
            for (const ReportEngine::Item& item : page.items) {
                if (item.lines.isEmpty())
                    continue;
                // Spaces are removed before comparing because breaking a text into lines can drop
                // or move spaces at line ends.
                EXPECT_EQ(item.lines.join(QString()).remove(QLatin1Char(' ')),
                          QString(item.text).remove(QLatin1Char(' ')))
                    << item.text.toStdString();
                // Font size in points is turned into millimetres and given 1.5 line spacing: at 10
                // pt, two lines need 2 × 10 × 25.4 / 72 × 1.5 ≈ 10.58 mm, with 1e-6 allowed for
                // rounding.
                EXPECT_GE(item.rect.height() + 1e-6,
                          item.lines.size() * report.fontSize * 25.4 / 72.0 * 1.5);
            }
        // No two printed lines run into each other: every item of a page stands clear of the
        // items below it in the same column.
        for (const ReportEngine::Page& page : report.pages())
            for (const ReportEngine::Item& a : page.items)
                for (const ReportEngine::Item& b : page.items)
                    if (&a != &b && a.band != ReportEngine::Band::Image &&
                        b.band != ReportEngine::Band::Image && a.rect.intersects(b.rect)) {
                        // Rectangles that only share an edge give zero area, so neighbouring cells
                        // pass while any real overlap fails; images are left out of this check.
                        const QRectF both = a.rect.intersected(b.rect);
                        EXPECT_LT(both.width() * both.height(), 1e-6)
                            << a.text.toStdString() << " / " << b.text.toStdString();
                    }
    }

    // The journal by rooms prints both rooms whole in its PDF.
    ReportEngine journal;
    ASSERT_TRUE(TqrRep41::fill(journal, data, r).isEmpty());
    journal.prepare();
    const QStringList lines = printedLines(journal);
    // With long texts, some printed line must still end in the room's distinguishing number; with
    // common texts the check always passes.
    for (const char* end : {"N 1", "N 4"})
        EXPECT_TRUE(!longTexts || std::any_of(lines.cbegin(), lines.cend(), [&](const QString& l) {
            return l.endsWith(QString::fromUtf8(end));
        })) << end << ": " << lines.join(QLatin1Char('|')).toStdString();
    const QString pdf = m_home.file(QStringLiteral("rooms.pdf"));
    ASSERT_TRUE(journal.writePdf(pdf));
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    // Without -layout, pdftotext emits a cell's broken lines one after another, so a broken room
    // name can be put back together below.
    QProcess reader; // in reading order: a cell's lines one after the other
    reader.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    reader.waitForFinished();
    const QString text = QString::fromUtf8(reader.readAllStandardOutput());
    EXPECT_FALSE(text.contains(QChar(0x2026))) << text.toStdString(); // no ellipsis
    if (longTexts) {
        QString joined = text;
        // After all whitespace is removed, a room name split across lines counts once; the
        // expected 30 and 31 follow from the events stored above.
        joined.remove(QRegularExpression(QStringLiteral("\\s")));
        EXPECT_EQ(joined.count(QStringLiteral("замкомN4")), 30) << text.toStdString();
        EXPECT_EQ(joined.count(QStringLiteral("замкомN1")), 31) << text.toStdString();
    }
}

// The test names end in Common or Long rather than a parameter index.
INSTANTIATE_TEST_SUITE_P(Lengths, ReportWholeTexts, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Long") : std::string("Common");
                         });
