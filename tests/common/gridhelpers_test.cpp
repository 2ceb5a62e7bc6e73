/*
 * Exercises the grid helpers against a real SQLite staff table: column fitting, ORDER BY
 * rewriting, sorting through a table view, saving and restoring column layouts, and spreadsheet
 * export. The fixture opens its own named connection to a database file inside a temporary home
 * and fills four staff rows. openModel runs a prepared query with one bound value into the shared
 * QSqlQueryModel, which each test wraps in fresh QTableView objects before calling a helper.
 * Export tests read the workbook back with XlsxReader and script the operator's path and answers
 * through ScriptedMessageService. TearDown has to release the model's query and the handle before
 * the connection is removed.
 */
#include <QDate>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTime>
#include <gtest/gtest.h>

#include "common/apphome.h"
#include "common/gridlayout.h"
#include "common/gridsort.h"
#include "common/ui/gridhelpers.h"
#include "common/xlsxexport.h"
#include "common/xlsxreader.h"
#include "support/scriptedmessageservice.h"
#include "support/temphome.h"

namespace {
// A staff table in a real SQLite database inside the temporary home.
class GridFixture : public ::testing::Test
{
protected:
    // Each test gets a fresh database file in its own TempHome, so the four rows inserted here are
    // the only data the grid sees.
    void SetUp() override
    {
        // A named connection rather than the default one, so TearDown can remove exactly this
        // connection by m_conn.
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_conn);
        m_db.setDatabaseName(m_home.file(QStringLiteral("grid.sqlite")));
        ASSERT_TRUE(m_db.open());
        QSqlQuery q(m_db);
        ASSERT_TRUE(q.exec("CREATE TABLE STAFF (STAFF_ID INTEGER PRIMARY KEY, NAME VARCHAR(40), "
                           "ACTIVE BOOLEAN, SALARY DOUBLE)"));
        // Insertion order differs from name order and from salary order, so every sort in the
        // tests visibly reorders rows; ACTIVE alternates so export shows both boolean words.
        const QList<std::tuple<int, QString, bool, double>> rows = {
            {1, QStringLiteral("Иванов"), true, 100.5},
            {2, QStringLiteral("Андреев"), false, 300},
            {3, QStringLiteral("Яковлев"), true, 200},
            {4, QStringLiteral("Борисов"), false, 50},
        };
        // The statement is prepared again on each pass and the four values are bound positionally
        // in column order; a failed insert prints the driver error and stops SetUp.
        for (const auto& [id, name, active, salary] : rows) {
            q.prepare("INSERT INTO STAFF VALUES (?, ?, ?, ?)");
            q.addBindValue(id);
            q.addBindValue(name);
            q.addBindValue(active);
            q.addBindValue(salary);
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        }
    }
    // Order matters: the model's query and the fixture's handle must let go of the connection
    // before removeDatabase, otherwise Qt warns that the connection is still in use.
    void TearDown() override
    {
        m_model.clear();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_conn);
    }

    // The grid's query, with a bound value the way work areas write them.
    void openModel(const QString& sql, int minId = 0)
    {
        // The executed query is moved into the model, so the model keeps the prepared text
        // together with its bound value; the sort test relies on that value (STAFF_ID > 1) still
        // applying after a re-run.
        QSqlQuery q(m_db);
        ASSERT_TRUE(q.prepare(sql));
        q.addBindValue(minId);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        m_model.setQuery(std::move(q));
        // Only NAME and ACTIVE get captions; STAFF_ID and SALARY keep their field names, which is
        // why the exported header of the SALARY column reads "SALARY".
        m_model.setHeaderData(1, Qt::Horizontal, QStringLiteral("ФИО"));
        m_model.setHeaderData(2, Qt::Horizontal, QStringLiteral("Работает"));
    }

    // Display strings of one column in the model's current row order, so assertions see the order
    // the last re-run query produced.
    QStringList column(int col)
    {
        QStringList out;
        for (int r = 0; r < m_model.rowCount(); ++r)
            out.append(m_model.index(r, col).data().toString());
        return out;
    }

    // Members are destroyed in reverse order: the model and the database handle go before the
    // temporary home, so the database file is closed before its directory is removed.
    TempHome m_home;
    const QString m_conn = QStringLiteral("gridtest");
    QSqlDatabase m_db;
    QSqlQueryModel m_model;
};

// The WHERE clause sits on its own line with one placeholder that openModel binds; the rewritten
// query appends its ORDER BY after a newline.
const char* kStaffSql = "SELECT STAFF_ID, NAME, ACTIVE, SALARY FROM STAFF\nWHERE STAFF_ID > ?";
} // namespace

// The cases show a 40-pixel margin: at 440 the visible widths must sum to 400, so {100, 300}
// stays, and at 840 they double to {200, 600}. Hidden columns keep their width and are left out of
// the sum (the 50). Rounding is spread so the total is exact: three 1s into 100 give 33, 34, 33. A
// zero total, or 30 pixels with no room past the margin, leaves the widths as given.
TEST(GridLayoutFit, ScalesVisibleColumnsIntoWidthLessMargin)
{
    struct Case
    {
        QList<int> widths;
        QList<bool> visible;
        int available;
        QList<int> expected;
    };
    const QList<Case> cases = {
        {{100, 300}, {true, true}, 440, {100, 300}},
        {{100, 300}, {true, true}, 840, {200, 600}},
        {{100, 50, 300}, {true, false, true}, 440, {100, 50, 300}},
        {{1, 1, 1}, {true, true, true}, 140, {33, 34, 33}},
        {{0, 0}, {true, true}, 440, {0, 0}},        // nothing to scale
        {{100, 300}, {true, true}, 30, {100, 300}}, // no room: left alone
    };
    for (const Case& c : cases)
        EXPECT_EQ(GridLayout::fitWidths(c.widths, c.visible, c.available), c.expected)
            << c.available;
}

// The cases show that an existing ORDER BY is replaced wherever it stands, matched without regard
// to case or spacing, with a trailing newline dropped; BORDER is not taken for the keyword. A
// field is accepted only if it appears in the list regardless of case, and is spliced as given
// ("active"); SALARY, injected text, a comment marker and an empty field all return an empty
// string.
TEST(GridSortQuery, OrderByLineIsReplacedAndOnlyGridFieldsAreAccepted)
{
    const QStringList fields = {"STAFF_ID", "NAME", "ACTIVE"};
    struct Case
    {
        QString sql;
        QString field;
        bool desc;
        QString expected; // empty: refused
    };
    const QList<Case> cases = {
        {"SELECT * FROM STAFF\nWHERE A = ?", "NAME", false,
         "SELECT * FROM STAFF\nWHERE A = ?\nORDER BY NAME"},
        {"SELECT * FROM STAFF\nORDER BY STAFF_ID\n", "NAME", true,
         "SELECT * FROM STAFF\nORDER BY NAME DESC"},
        {"SELECT * FROM STAFF\norder   by NAME DESC", "active", false,
         "SELECT * FROM STAFF\nORDER BY active"},
        {"SELECT * FROM STAFF WHERE A = ? ORDER BY NAME", "STAFF_ID", false,
         "SELECT * FROM STAFF WHERE A = ? ORDER BY STAFF_ID"},
        {"SELECT * FROM BORDER \nWHERE X = 1", "NAME", false,
         "SELECT * FROM BORDER \nWHERE X = 1\nORDER BY NAME"},
        {"SELECT * FROM STAFF", "SALARY", false, ""},
        {"SELECT * FROM STAFF", "NAME; DROP TABLE STAFF", false, ""},
        {"SELECT * FROM STAFF", "NAME--", false, ""},
        {"SELECT * FROM STAFF", "", false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GridSort::orderedQuery(c.sql, c.field, c.desc, fields), c.expected)
            << c.sql.toStdString() << " / " << c.field.toStdString();
    // A field name the query itself reports must still be a plain name to be spliced in.
    EXPECT_EQ(GridSort::orderedQuery("SELECT COUNT(*) FROM STAFF", "COUNT(*)", false, {"COUNT(*)"}),
              QString());
}

// With minId 1 the grid holds IDs 2, 3, 4; sortByTitle takes a view column index, finds its field
// and re-runs the model's query with a new ORDER BY.
TEST_F(GridFixture, SortRerunsQueryWithBoundValuesAndRefusesNonDataColumns)
{
    openModel(kStaffSql, 1);
    ASSERT_EQ(m_model.rowCount(), 3);
    QTableView grid;
    grid.setModel(&m_model);

    // Column 1 is NAME: Андреев, Борисов, Яковлев, and the rerun query text ends with the new
    // clause.
    ASSERT_TRUE(GridHelpers::sortByTitle(&grid, 1, false));
    EXPECT_EQ(column(1), QStringList({"Андреев", "Борисов", "Яковлев"}));
    EXPECT_TRUE(m_model.query().lastQuery().endsWith("\nORDER BY NAME"));

    // Descending replaces the clause; the bound value (STAFF_ID > 1) still applies.
    ASSERT_TRUE(GridHelpers::sortByTitle(&grid, 3, true));
    // Column 3 is SALARY: descending 300, 200, 50 gives IDs 2, 3, 4, so the bound filter still
    // excludes ID 1.
    EXPECT_EQ(column(0), QStringList({"2", "3", "4"}));
    // Exactly one ORDER BY: the earlier NAME clause was replaced, not stacked.
    EXPECT_EQ(m_model.query().lastQuery().count("ORDER BY"), 1);

    // A field the work area computes itself is not sortable; nothing changes.
    const QString before = m_model.query().lastQuery();
    // The model property lists fields the helper must refuse; column 17 does not exist. Both calls
    // return false and leave the query text and row order as they were.
    m_model.setProperty(GridSort::kNonDataFieldsProperty, QStringList{"SALARY"});
    EXPECT_FALSE(GridHelpers::sortByTitle(&grid, 3, false));
    EXPECT_FALSE(GridHelpers::sortByTitle(&grid, 17, false));
    EXPECT_EQ(m_model.query().lastQuery(), before);
    EXPECT_EQ(column(0), QStringList({"2", "3", "4"}));
}

// Descending on the current column NAME gives Яковлев, Иванов, Борисов, Андреев; STAFF_ID
// identifies the current record, so Иванов's row moves from 0 to 1 and the current index follows
// it in the same column.
TEST_F(GridFixture, SortKeepsCurrentRecordAndColumn)
{
    openModel(kStaffSql, 0);
    QTableView grid;
    grid.setModel(&m_model);
    grid.setCurrentIndex(m_model.index(0, 1)); // Иванов, column NAME
    ASSERT_TRUE(GridHelpers::sortBySelectedColumn(&grid, true, "STAFF_ID"));
    EXPECT_EQ(column(1), QStringList({"Яковлев", "Иванов", "Борисов", "Андреев"}));
    EXPECT_EQ(grid.currentIndex().row(), 1);
    EXPECT_EQ(grid.currentIndex().column(), 1);
}

TEST_F(GridFixture, LayoutIsSavedAndRestoredOrFittedWhenMissingOrDamaged)
{
    openModel(kStaffSql, 0);
    QTableView grid;
    grid.setObjectName("dgStaff");
    grid.setModel(&m_model);
    QHeaderView* h = grid.horizontalHeader();
    h->resizeSection(0, 60);
    h->resizeSection(1, 210);
    h->resizeSection(3, 90);
    h->setSectionHidden(2, true);
    // moveSection takes visual positions; moving SALARY's position to 0 is what restore must
    // reproduce as logicalIndex(0) == 3.
    h->moveSection(h->visualIndex(3), 0); // SALARY first
    ASSERT_TRUE(GridHelpers::saveLayout("frmStaFF", &grid));
    // The layout file name is the form name as given followed by the grid's object name, in the
    // home's TEMP folder.
    const QString file = AppHome::filePath("TEMP") + "/frmStaFFdgStaff.clm";
    ASSERT_TRUE(QFile::exists(file));

    QTableView again;
    again.setObjectName("dgStaff");
    again.setModel(&m_model);
    // A new view with the same object name gets back the order, the section sizes and the hidden
    // ACTIVE column.
    GridHelpers::restoreLayout("frmStaFF", &again);
    QHeaderView* h2 = again.horizontalHeader();
    EXPECT_EQ(h2->logicalIndex(0), 3);
    EXPECT_EQ(h2->sectionSize(0), 60);
    EXPECT_EQ(h2->sectionSize(1), 210);
    EXPECT_EQ(h2->sectionSize(3), 90);
    EXPECT_TRUE(h2->isSectionHidden(2));

    // Missing or damaged layouts fit the visible columns instead.
    for (const QByteArray& content : {QByteArray(), QByteArray("{\"columns\": [{\"wid")}) {
        // Empty content leaves the file removed; the other content is JSON cut off in the middle
        // of a key, which restore must not apply.
        QFile::remove(file);
        if (!content.isEmpty()) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        QTableView fresh;
        fresh.setObjectName("dgStaff");
        fresh.setModel(&m_model);
        fresh.resize(540, 200);
        QHeaderView* h3 = fresh.horizontalHeader();
        // Starting widths 100, 200, 300, 400 with section 3 hidden; the hidden section takes no
        // part in the fit.
        for (int i = 0; i < 4; ++i)
            h3->resizeSection(i, 100 * (i + 1));
        h3->setSectionHidden(3, true);
        GridHelpers::restoreLayout("frmStaFF", &fresh);
        // The visible 100, 200, 300 (sum 600) are scaled by 5/6 to 83, 167, 250, summing 500.
        EXPECT_EQ(h3->sectionSize(0), 83);
        EXPECT_EQ(h3->sectionSize(1), 167);
        EXPECT_EQ(h3->sectionSize(2), 250);
    }
}

TEST_F(GridFixture, ExportAddsNumberedSheetsAndKeepsEarlierOnes)
{
    openModel(kStaffSql, 0);
    QTableView grid;
    grid.setModel(&m_model);
    grid.horizontalHeader()->setSectionHidden(3, true);
    grid.horizontalHeader()->resizeSection(1, 140);
    ScriptedMessageService msg;
    const QString path = m_home.file("staff.xlsx");

    // The scripted save path has no extension; the helper appends .xlsx, so the two later
    // exportToFile calls hit the same staff.xlsx.
    msg.answerPath(m_home.file("staff")); // the extension is added
    ASSERT_TRUE(GridHelpers::exportToSpreadsheet(&grid, "Персонал"));
    grid.horizontalHeader()->setSectionHidden(3, false);
    ASSERT_TRUE(GridHelpers::exportToFile(&grid, "Персонал", path));
    ASSERT_TRUE(GridHelpers::exportToFile(&grid, "Персонал", path));
    // Only the chooser's caption was shown: no error text, and exportToFile asked nothing.
    EXPECT_EQ(msg.texts(), QStringList{"Экспорт в MS EXCEL"}); // the chooser, no error

    XlsxReader book;
    ASSERT_TRUE(book.read(path)) << book.error().toStdString();
    ASSERT_EQ(book.sheets().size(), 3);
    EXPECT_EQ(book.sheets()[0].name, "Персонал");
    EXPECT_EQ(book.sheets()[1].name, "Персонал_1");
    EXPECT_EQ(book.sheets()[2].name, "Персонал_2");

    // Sheets hold cells sparsely; an absent cell gives an invalid QVariant, which is how the
    // hidden column is detected.
    auto cell = [](const XlsxReader::Sheet& s, int row, int col) {
        for (const XlsxReader::Cell& c : s.cells)
            if (c.row == row && c.column == col)
                return c.value;
        return QVariant();
    };
    const XlsxReader::Sheet& first = book.sheets()[0];
    // The first sheet survived two rewrites with its values and widths.
    EXPECT_EQ(cell(first, 0, 1).toString(), "ФИО");
    EXPECT_EQ(cell(first, 0, 2).toString(), "Работает");
    EXPECT_FALSE(cell(first, 0, 3).isValid()); // SALARY was hidden then
    EXPECT_EQ(cell(first, 1, 1).toString(), "Иванов");
    // Row 0 is the header, so data rows start at 1: Иванов is active and prints "Да", Андреев is
    // not and prints "Нет".
    EXPECT_EQ(cell(first, 1, 2).toString(), "Да");
    EXPECT_EQ(cell(first, 2, 2).toString(), "Нет");
    // Row 4, column 0 is STAFF_ID 4, read back as a number.
    EXPECT_EQ(cell(first, 4, 0).toDouble(), 4.0);
    const XlsxReader::Sheet& third = book.sheets()[2];
    // Carried-over widths do not drift with each rewrite.
    auto width = [](const XlsxReader::Sheet& s, int col) {
        for (const auto& [c, w] : s.columnWidths)
            if (c == col)
                return w;
        return -1.0;
    };
    // The first sheet, rewritten twice, and the third sheet, exported from the same 140-pixel
    // column, must hold the identical width of about 20.71.
    EXPECT_NEAR(width(first, 1), 20.71, 0.01); // 140 pixels
    EXPECT_DOUBLE_EQ(width(first, 1), width(third, 1));
    // With SALARY shown again, the third sheet has its field-name header and the value 100.5 as a
    // number.
    EXPECT_EQ(cell(third, 0, 3).toString(), "SALARY");
    EXPECT_DOUBLE_EQ(cell(third, 1, 3).toDouble(), 100.5);
}

TEST_F(GridFixture, ExportIntoAnExistingFileAddsASheetOrReplacesTheFileAsAnswered)
{
    // Dates and times as the grids show them: text in the display forms.
    openModel("SELECT STAFF_ID, NAME, '0' || STAFF_ID || '.12.2024' AS DAY, "
              "'08:0' || STAFF_ID || ':00' AS TM FROM STAFF\nWHERE STAFF_ID > ?",
              0);
    QTableView grid;
    grid.setModel(&m_model);
    ScriptedMessageService msg;
    const QString path = m_home.file("book.xlsx");
    // Reads the sheet names afresh on each call; a failed read is recorded as a test failure and
    // yields an empty list.
    const auto sheets = [&path] {
        XlsxReader book;
        EXPECT_TRUE(book.read(path)) << book.error().toStdString();
        QStringList names;
        for (const XlsxReader::Sheet& s : book.sheets())
            names << s.name;
        return names;
    };
    const QString asked = QStringLiteral("Добавить в нее новый лист?");

    msg.answerPath(path);
    ASSERT_TRUE(GridHelpers::exportToSpreadsheet(&grid, "Персонал"));
    EXPECT_FALSE(msg.saw(asked)); // a new file: nothing to ask
    struct Case
    {
        IMessageService::Answer answer;
        bool written;
        QStringList sheets;
    };
    // The cases run in order on the same file: Yes adds a second sheet, Cancel writes nothing and
    // returns false with the sheets as Yes left them, and No replaces the file with a single
    // sheet.
    const QList<Case> cases = {
        {IMessageService::Answer::Yes, true, {"Персонал", "Персонал_1"}},
        {IMessageService::Answer::Cancel, false, {"Персонал", "Персонал_1"}},
        {IMessageService::Answer::No, true, {"Персонал"}},
    };
    for (const Case& c : cases) {
        // Cleared so that saw() checks only the messages of this run.
        msg.clear();
        msg.answerPath(path);
        msg.answer(c.answer);
        EXPECT_EQ(GridHelpers::exportToSpreadsheet(&grid, "Персонал"), c.written);
        EXPECT_TRUE(msg.saw(asked)) << int(c.answer);
        // Not even Cancel counts as a failed save.
        EXPECT_FALSE(msg.saw("Файл не сохранен"));
        EXPECT_EQ(sheets(), c.sheets) << int(c.answer);
    }

    // Dates and times went in as date cells; names stayed text.
    XlsxReader book;
    ASSERT_TRUE(book.read(path));
    // Keyed by (row, column) so lookups do not depend on the order cells were read in.
    QMap<QPair<int, int>, QVariant> cells;
    for (const XlsxReader::Cell& c : book.sheets()[0].cells)
        cells[{c.row, c.column}] = c.value;
    EXPECT_EQ(cells.value({1, 1}), QVariant("Иванов"));
    // The date and time texts came back as QDate and QTime: row 1 is STAFF_ID 1, row 4 is STAFF_ID
    // 4, and row 2's "08:02:00" equals QTime(8, 2).
    EXPECT_EQ(cells.value({1, 2}), QVariant(QDate(2024, 12, 1)));
    EXPECT_EQ(cells.value({4, 2}), QVariant(QDate(2024, 12, 4)));
    EXPECT_EQ(cells.value({2, 3}), QVariant(QTime(8, 2)));

    // A file that is no workbook is replaced only when the operator agrees.
    const QString notes = m_home.file("notes.xlsx");
    // The file is rewritten as plain text on each pass; after the not-a-workbook warning, No
    // leaves it unreadable as a workbook and Yes replaces it with one.
    for (const IMessageService::Answer a :
         {IMessageService::Answer::No, IMessageService::Answer::Yes}) {
        {
            QFile f(notes);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("plain text");
        }
        msg.clear();
        msg.answerPath(notes);
        msg.answer(a);
        EXPECT_EQ(GridHelpers::exportToSpreadsheet(&grid, "Персонал"),
                  a == IMessageService::Answer::Yes);
        EXPECT_TRUE(msg.saw("не является книгой EXCEL"));
        XlsxReader other;
        EXPECT_EQ(other.read(notes), a == IMessageService::Answer::Yes);
    }
}

// exportToFile does not ask: a missing directory and an existing file that is not a workbook both
// end with only the not-saved message.
TEST_F(GridFixture, ExportThatCannotWriteSaysFileNotSavedAndKeepsTheFile)
{
    openModel(kStaffSql, 0);
    QTableView grid;
    grid.setModel(&m_model);
    ScriptedMessageService msg;

    const QString notBook = m_home.file("notes.xlsx");
    {
        QFile f(notBook);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("plain text, not a workbook");
    }
    const QStringList targets = {m_home.file("missing/dir/out.xlsx"), notBook};
    for (const QString& path : targets) {
        msg.clear();
        EXPECT_FALSE(GridHelpers::exportToFile(&grid, "Персонал", path));
        EXPECT_EQ(msg.texts(), QStringList{"Файл не сохранен"}) << path.toStdString();
    }
    QFile f(notBook);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("plain text, not a workbook"));
    // Hidden files whose names start with ".xlsx-" in the home itself must be gone after the
    // failed writes.
    EXPECT_EQ(QDir(m_home.path()).entryList({".xlsx-*"}, QDir::Hidden | QDir::Files).size(), 0);
}

// Taken names are compared regardless of case ("отчеты" blocks "Отчеты"); the suffix counts up
// from _1 past taken ones; "/" and ":" become "_". Names stop at 31 characters and the base is cut
// to fit the suffix: 40 x's trim to 31, which is taken, so 29 x's plus "_1".
TEST(XlsxSheetNames, TakenNamesGetNumberedSuffixWithinSheetNameLimit)
{
    EXPECT_EQ(XlsxExport::uniqueSheetName("Отчеты", {}), "Отчеты");
    EXPECT_EQ(XlsxExport::uniqueSheetName("Отчеты", {"отчеты"}), "Отчеты_1");
    EXPECT_EQ(XlsxExport::uniqueSheetName("Отчеты", {"Отчеты", "Отчеты_1"}), "Отчеты_2");
    EXPECT_EQ(XlsxExport::uniqueSheetName("a/b:c", {}), "a_b_c");
    const QString longName(40, QLatin1Char('x'));
    EXPECT_EQ(XlsxExport::uniqueSheetName(longName, {QString(31, QLatin1Char('x'))}),
              QString(29, QLatin1Char('x')) + "_1");
}
