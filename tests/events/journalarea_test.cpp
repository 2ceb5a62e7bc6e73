/*
 * Drives the journal frame TfrmJornal and its selection dialogs through their named child widgets.
 * It covers period kinds and labels, the filter builder, person and department selections, and the
 * simple selection. It also covers button states as the current event moves, column widths,
 * refresh when events are stored, sorting, export, the time slider, and loading a presented pass
 * from a driver process. The fixture builds the application objects over the test database, sends
 * messages to the scripted service, and stores five events around Monday, four of them in that
 * week. open() fixes today, so each period kind resolves to known dates.
 */
#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "app/appcontext.h"
#include "app/appsettings.h"
#include "app/dmscd77.h"
#include "app/startupstate.h"
#include "common/xlsxreader.h"
#include "configuration/autoconfig.h"
#include "controllers/driverclient.h"
#include "controllers/drivergateway.h"
#include "controllers/driverkey.h"
#include "controllers/engine.h"
#include "database/dbengine.h"
#include "database/sqlexec.h"
#include "events/eventjournal.h"
#include "events/eventsfixture.h"
#include "events/filtererror.h"
#include "events/filtertext.h"
#include "events/filterexpr.h"
#include "events/journaldataset.h"
#include "events/ui/frmfilt.h"
#include "events/ui/frmfiltdepart.h"
#include "events/ui/frmjornal.h"
#include "events/ui/frmstafffilt.h"
#include "events/ui/timeedit.h"
#include "support/acsctlrun.h"
#include "support/driverprocess.h"
#include "support/modaldriver.h"

// The journal area and its selections, driven by their widgets' names.
namespace {

// Monday 2 December 2024; its week runs to Sunday 8 December.
const QDate Monday(2024, 12, 2);

class JournalArea : public EventsTest
{
protected:
    void SetUp() override
    {
        EventsTest::SetUp();
        // The alias for TdmSCD77's main connection is opened before the data module and context
        // are created.
        DbEngine::openAlias(QString::fromLatin1(TdmSCD77::MainConnection), QStringLiteral("SCD77"));
        // Settings, data module and context are created in order, since each takes references to
        // the ones before it.
        m_settings = std::make_unique<AppSettings>();
        m_dm = std::make_unique<TdmSCD77>(*m_settings, m_state);
        m_ctx = std::make_unique<AppContext>(*m_settings, m_state, *m_dm);
        // Messages go to m_msg, which records texts for saw() and supplies answers such as the
        // export path.
        Msg::install(&m_msg);
        m_dep = depart(QStringLiteral("Охрана"));
        m_dev = device(QStringLiteral("Проходная"));
        m_obrien = person(QStringLiteral("О'Брайен"), QStringLiteral("Пат"), m_dep, 9, &m_card1);
        m_ivanov = person(QStringLiteral("Иванов"), QStringLiteral("Иван"), m_dep, 10, &m_card2);
        event(Monday, QTime(9, 15), m_dev, m_card1, m_obrien, 102, 9);
        event(Monday.addDays(1), QTime(18, 0), m_dev, m_card1, m_obrien, 103, 9);
        event(Monday.addDays(2), QTime(8, 0), m_dev, m_card2, m_ivanov, 102, 10);
        // The Thursday event has neither pass nor person, and it is the last row of the week.
        event(Monday.addDays(3), QTime(12, 0), m_dev, 0, 0, 104, 0);
        // Sunday 1 December lies outside the week and is the only row for the previous day.
        event(Monday.addDays(-1), QTime(8, 0), m_dev, m_card2, m_ivanov, 102, 10);
    }
    void TearDown() override
    {
        // The frame is deleted while the context it was built over still exists. The context and
        // data module go next, and the base class closes the connections last.
        delete m_frame;
        Msg::install(nullptr);
        DisconnectDriver();
        m_ctx.reset();
        m_dm.reset();
        EventsTest::TearDown();
    }
    TfrmJornal* open(const QDate& today = Monday)
    {
        m_frame = new TfrmJornal(*m_ctx);
        // today is injected, so period kinds resolve against the given date and not the clock.
        m_frame->setToday([today] { return today; });
        // A fixed size gives the grid a known viewport width for the column-width checks.
        m_frame->resize(1000, 600);
        // The frame is initialised, shown and then activated. Later tests call FrameDeactivate and
        // FrameActivate themselves to see when stored events appear.
        m_frame->FrameInit();
        m_frame->show();
        m_frame->FrameActivate();
        return m_frame;
    }
    // Finds a child by object name in the frame, or in `in` when given. A missing widget records a
    // failure naming it and returns null.
    template <class T> T* w(const char* name, QObject* in = nullptr)
    {
        T* widget = (in ? in : m_frame)->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Counts the rows the grid's model holds, which reflects the current period and filter.
    int rows()
    {
        QAbstractItemModel* m = w<QTableView>("dgEvents")->model();
        return m->rowCount();
    }
    QString cell(int row, EventJournal::Column c)
    {
        return w<QTableView>("dgEvents")->model()->index(row, c).data().toString();
    }
    // A control command to the driver ("present DEV READER FAMILY NUMBER").
    void present(const DriverProcess& driver, const char* command)
    {
        // Connects on localhost to the driver's port with the default key and sends the command.
        // Each step must return 0. An ASSERT here only leaves the helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        DriverClient c;
        QByteArray key;
        ASSERT_TRUE(DriverKey::loadDefault(key, nullptr));
        ASSERT_EQ(c.open(QStringLiteral("127.0.0.1"), driver.port(), key, 5000), 0);
        QString text;
        // The command is split on single spaces into its words, as in "present 1 1 12 345".
        ASSERT_EQ(c.control(QString::fromLatin1(command).split(QLatin1Char(' ')), text), 0);
    }
    // "Загрузить" and the log window's start: the controllers' journals into the journal.
    void load()
    {
        EXPECT_TRUE(w<QPushButton>("btLoad")->isEnabled());
        // ModalDriver runs the callback on the log window that Загрузить opens. The memo text is
        // read before Закрыть is clicked, while the window still exists.
        ModalDriver modal;
        QStringList lines;
        modal.then([&](QWidget* log) {
            w<QPushButton>("btnStart", log)->click();
            auto* close = w<QPushButton>("btnClose", log);
            lines = log->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))
                        ->toPlainText()
                        .split(QLatin1Char('\n'));
            close->click();
        });
        // The callback has filled lines by the time the click returns, and the reading must have
        // reported "Чтение выполнено".
        w<QPushButton>("btLoad")->click();
        EXPECT_TRUE(lines.contains(QStringLiteral("Чтение выполнено")))
            << lines.join(QLatin1Char('|')).toStdString();
    }

    StartupState m_state;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<TdmSCD77> m_dm;
    std::unique_ptr<AppContext> m_ctx;
    TfrmJornal* m_frame = nullptr;
    int m_dep = 0, m_dev = 0, m_obrien = 0, m_ivanov = 0, m_card1 = 0, m_card2 = 0;
};

TEST_F(JournalArea, OpensOnTheCurrentWeekAndTheKindsChangePeriodAndHint)
{
    open();
    EXPECT_EQ(m_frame->title(), QStringLiteral("Журнал событий"));
    // Kind 2 is the current week, and its menu item is checked.
    EXPECT_EQ(m_frame->kind(), 2);
    EXPECT_TRUE(w<QAction>("miWeek")->isChecked());
    // The four events from 2 to 8 December; the Sunday before is left out.
    EXPECT_EQ(rows(), 4);
    EXPECT_EQ(cell(0, EventJournal::StaffName), QStringLiteral("О'Брайен Пат"));
    EXPECT_EQ(cell(0, EventJournal::EvDate), QStringLiteral("02.12.2024"));
    // Dates are shown as dd.MM.yyyy and times with seconds.
    EXPECT_EQ(cell(0, EventJournal::EvTime), QStringLiteral("09:15:00"));
    EXPECT_EQ(w<QLabel>("lbPeriod")->text(),
              QStringLiteral("события за период с 02 декабря 2024   по 08 декабря 2024 года "));
    // The previous day is Sunday 1 December, with only Ivanov's entry.
    w<QAction>("miPrevDay")->trigger();
    EXPECT_EQ(w<QToolButton>("btRefresh")->toolTip(),
              QStringLiteral("Обновить данные за предыдущий день"));
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(w<QLabel>("lbPeriod")->text(), QStringLiteral("события за 01 декабря 2024 г"));
    // The given period shows nothing new until it is applied: the label asks for a refresh and the
    // date panel appears.
    w<QAction>("miPeriod")->trigger();
    EXPECT_EQ(w<QLabel>("lbPeriod")->text(), QStringLiteral("Нажмите обновить"));
    EXPECT_TRUE(w<QWidget>("paPeriod")->isVisible());
    // A start after the end disables the grid and Print. Applying is refused with the message, and
    // no rows are loaded.
    w<QDateEdit>("deBegin")->setDate(Monday.addDays(2));
    w<QDateEdit>("deEnd")->setDate(Monday);
    EXPECT_FALSE(w<QTableView>("dgEvents")->isEnabled());
    EXPECT_FALSE(w<QPushButton>("btPrint")->isEnabled());
    w<QPushButton>("btApply")->click();
    EXPECT_TRUE(m_msg.saw(QStringLiteral("Дата начала периода д.б. не больше Даты конца периода")));
    // 4 to 5 December holds Ivanov's Wednesday entry and the Thursday event without a pass.
    w<QDateEdit>("deEnd")->setDate(Monday.addDays(3));
    w<QPushButton>("btApply")->click();
    EXPECT_EQ(rows(), 2);
    // Apply disables itself once the period is in effect, and the grid is enabled again.
    EXPECT_FALSE(w<QPushButton>("btApply")->isEnabled());
    EXPECT_TRUE(w<QTableView>("dgEvents")->isEnabled());
}

TEST_F(JournalArea, OpenedByAServiceWithAGivenPeriod)
{
    open();
    // A period set from outside takes kind 4: 1 to 2 December gives Ivanov's Sunday entry and
    // O'Brien's Monday one.
    m_frame->SetPeriod(Monday.addDays(-1), Monday, 4);
    EXPECT_EQ(m_frame->kind(), 4);
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(m_frame->period().from, Monday.addDays(-1));
}

TEST_F(JournalArea, BuilderTextsGroupAndApply)
{
    open();
    TfrmFILT filt(m_frame);
    filt.Prepare(m_frame->dataSet());
    auto* field = w<QComboBox>("cbField", &filt);
    // Picks the field by caption, adds a row and checks it is named Cond<n>, with n its 1-based
    // position, and has the fixed row height. The operation is then set by index: 3 is МЕЖДУ, 0 is
    // equality.
    auto add = [&](const QString& caption, int op) {
        field->setCurrentIndex(field->findText(caption));
        w<QPushButton>("btAdd", &filt)->click();
        QWidget* row = filt.row(filt.rowCount() - 1);
        EXPECT_EQ(row->objectName(), QStringLiteral("Cond%1").arg(filt.rowCount()));
        EXPECT_EQ(row->height(), TfrmFILT::RowHeight);
        row->findChild<QComboBox*>(QStringLiteral("cbOperation"))->setCurrentIndex(op);
        return row;
    };
    // "МЕЖДУ" on the date: the exact text, the second editor shown.
    QWidget* r1 = add(QStringLiteral("Дата"), 3);
    // Only МЕЖДУ shows the second value editor.
    EXPECT_FALSE(r1->findChild<QWidget*>(QStringLiteral("edValue2"))->isHidden());
    r1->findChild<QDateEdit*>(QStringLiteral("edValue1"))->setDate(QDate(2024, 12, 3));
    r1->findChild<QDateEdit*>(QStringLiteral("edValue2"))->setDate(QDate(2024, 12, 31));
    w<QPushButton>("btApply", &filt)->click();
    EXPECT_EQ(w<QPlainTextEdit>("meSQL", &filt)->toPlainText(),
              QStringLiteral("(((EV_DATE>='03.12.2024') AND (EV_DATE<='31.12.2024')))"));
    // 3 to 31 December keeps the Tuesday, Wednesday and Thursday events.
    EXPECT_EQ(rows(), 3);
    EXPECT_EQ(w<QPushButton>("btOnOff", &filt)->text(), QStringLiteral("Снять"));
    // A second condition on the same field: one OR group.
    QWidget* r2 = add(QStringLiteral("Дата"), 0);
    // Monday joins the date range as a second alternative in the same OR group.
    r2->findChild<QDateEdit*>(QStringLiteral("edValue1"))->setDate(Monday);
    // A condition on another field: AND; the apostrophe value picked from the distinct ones.
    QWidget* r3 = add(QStringLiteral("Сотрудник"), 0);
    // The person editor offers the distinct names from the data set, including the one with an
    // apostrophe.
    auto* names = r3->findChild<QComboBox*>(QStringLiteral("edValue1"));
    ASSERT_GE(names->findText(QStringLiteral("О'Брайен Пат")), 0);
    names->setCurrentIndex(names->findText(QStringLiteral("О'Брайен Пат")));
    w<QPushButton>("btApply", &filt)->click();
    EXPECT_EQ(w<QPlainTextEdit>("meSQL", &filt)->toPlainText(),
              QStringLiteral("(((EV_DATE>='03.12.2024') AND (EV_DATE<='31.12.2024')) OR "
                             "(EV_DATE='02.12.2024')) AND ((STAFF_NAME='О''Брайен Пат'))"));
    // Only O'Brien's Monday and Tuesday events pass both the date group and the name.
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(cell(0, EventJournal::StaffName), QStringLiteral("О'Брайен Пат"));
    EXPECT_EQ(cell(1, EventJournal::StaffName), QStringLiteral("О'Брайен Пат"));
    // The frame's apply action is enabled once a builder filter is set.
    EXPECT_TRUE(w<QAction>("acApplyFilter")->isEnabled());
    // "Снять" switches it off without changing it, "Наложить" on again.
    w<QPushButton>("btOnOff", &filt)->click();
    // Switching off keeps the text, so all four rows return, and switching on gives two again.
    EXPECT_EQ(w<QPushButton>("btOnOff", &filt)->text(), QStringLiteral("Наложить"));
    EXPECT_EQ(rows(), 4);
    w<QPushButton>("btOnOff", &filt)->click();
    EXPECT_EQ(rows(), 2);
    // "Удалить" removes the current (last) row; "Очистить" removes everything.
    w<QPushButton>("btDel", &filt)->click();
    // Deleting removes only the current row, which is the last one added.
    EXPECT_EQ(filt.rowCount(), 2);
    w<QPushButton>("btClear", &filt)->click();
    EXPECT_EQ(filt.rowCount(), 0);
    EXPECT_FALSE(m_frame->dataSet().filtered());
    EXPECT_EQ(rows(), 4);
}

// A data set that does not know a field the builder offers refuses the text.
class NarrowTarget : public IFilterTarget
{
public:
    // A filter target whose only field is NOSUCH. setFilter parses against EventJournal::fields,
    // which lack that field, so the builder's text throws FilterError before m_text changes.
    QString dataSetName() const override { return QStringLiteral("narrow"); }
    const FilterFields& filterFields() const override { return m_fields; }
    QString filterText() const override { return m_text; }
    bool filtered() const override { return m_on; }
    void setFilter(const QString& text, bool on) override
    {
        FilterExpr::parse(text, EventJournal::fields());
        m_text = text;
        // Filtering is on only when there is text.
        m_on = on && !text.isEmpty();
    }
    void setFiltered(bool on) override { m_on = on; }
    QStringList distinctValues(const QString&) const override { return {}; }

    // One Number field, NOSUCH, with caption Нет такого.
    FilterFields m_fields{{{QStringLiteral("NOSUCH"), QStringLiteral("Нет такого"),
                            FilterType::Number, QStringLiteral("NOSUCH"), 0}}};
    QString m_text = QStringLiteral("staff=1");
    bool m_on = true;
};

TEST_F(JournalArea, RefusedFilterIsReportedAndSwitchedOff)
{
    NarrowTarget target;
    TfrmFILT filt;
    filt.Prepare(target);
    w<QPushButton>("btAdd", &filt)->click();
    w<QPushButton>("btApply", &filt)->click();
    // The refusal is reported with this message.
    EXPECT_TRUE(m_msg.saw(QStringLiteral("Не удалось применить фильтр\r\nПроверьте ВЫРАЖЕНИЯ")));
    EXPECT_FALSE(target.filtered());
    // The target started with staff=1 in effect, yet it ends with no text and filtering off.
    EXPECT_TRUE(target.filterText().isEmpty());
}

TEST_F(JournalArea, PersonAndDepartmentSelections)
{
    open();
    {
        // Each dialog is scoped, so it is destroyed before the checks that follow.
        TfrmStaffFilt dialog(m_db, m_frame->dataSet());
        dialog.selectStaff(m_obrien);
        w<QPushButton>("btApply", &dialog)->click();
    }
    // The person selection writes STAFF_Name with the apostrophe doubled, matching O'Brien's two
    // events of the week.
    EXPECT_EQ(m_frame->dataSet().filterText(), QStringLiteral("STAFF_Name='О''Брайен Пат'"));
    EXPECT_EQ(rows(), 2);
    {
        TfrmFiltDepart dialog(m_db, m_frame->dataSet());
        dialog.selectDepart(QStringLiteral("Охрана"));
        w<QPushButton>("btApply", &dialog)->click();
    }
    EXPECT_EQ(m_frame->dataSet().filterText(), QStringLiteral("DEP_NAME='Охрана'"));
    // The department selection replaces the person one. Three events belong to Охрана, and the
    // event without a pass has no department.
    EXPECT_EQ(rows(), 3);
    {
        TfrmFiltDepart dialog(m_db, m_frame->dataSet());
        w<QPushButton>("btClear", &dialog)->click();
    }
    // Clearing in the department dialog switches filtering off and all four rows return.
    EXPECT_FALSE(m_frame->dataSet().filtered());
    EXPECT_EQ(rows(), 4);
}

TEST_F(JournalArea, SimpleSelectionByPersonShowsTheLine)
{
    open();
    ModalDriver modal;
    modal.then([this](QWidget* d) {
        // OK stays disabled until a search text is typed.
        w<QRadioButton>("rbStaff", d)->setChecked(true);
        auto* ok = w<QPushButton>("btOK", d);
        EXPECT_FALSE(ok->isEnabled());
        w<QLineEdit>("edSearch", d)->setText(QStringLiteral("иван"));
        // setText does not emit textEdited, so the signal is emitted by hand, as typing would.
        Q_EMIT w<QLineEdit>("edSearch", d)->textEdited(QStringLiteral("иван"));
        EXPECT_TRUE(ok->isEnabled());
        ok->click();
    });
    // Row 0, O'Brien's, is current when the dialog opens, yet the search text decides the person.
    w<QTableView>("dgEvents")->selectRow(0);
    w<QAction>("miSimpleFilter")->trigger();
    // The lower-case search "иван" finds Ivanov, and the filter uses his STAFF id.
    EXPECT_EQ(m_frame->dataSet().filterText(), QStringLiteral("staff=%1").arg(m_ivanov));
    EXPECT_EQ(rows(), 1);
    EXPECT_FALSE(w<QLabel>("lbFilter")->isHidden());
    EXPECT_EQ(w<QLabel>("lbFilter")->text(), QStringLiteral("Применен фильтр по сотруднику"));
    EXPECT_TRUE(w<QAction>("acApplyFilter")->isChecked());
    // Switching off restores all rows and hides the line. Switching on reapplies the same text and
    // shows the line again.
    w<QAction>("acApplyFilter")->trigger(); // off without changing it
    EXPECT_EQ(rows(), 4);
    EXPECT_TRUE(w<QLabel>("lbFilter")->isHidden());
    w<QAction>("acApplyFilter")->trigger(); // on again: the same selection, the same line
    EXPECT_EQ(rows(), 1);
    EXPECT_FALSE(w<QLabel>("lbFilter")->isHidden());
    EXPECT_EQ(w<QLabel>("lbFilter")->text(), QStringLiteral("Применен фильтр по сотруднику"));
    // Another selection replaces it: no line, off or on.
    {
        // A selection from another dialog replaces the simple one. Its line stays hidden, even
        // after switching off and on.
        TfrmStaffFilt dialog(m_db, m_frame->dataSet());
        dialog.selectStaff(m_obrien);
        w<QPushButton>("btApply", &dialog)->click();
    }
    EXPECT_EQ(rows(), 2);
    EXPECT_TRUE(w<QLabel>("lbFilter")->isHidden());
    w<QAction>("acApplyFilter")->trigger();
    w<QAction>("acApplyFilter")->trigger();
    EXPECT_EQ(rows(), 2);
    EXPECT_TRUE(w<QLabel>("lbFilter")->isHidden());
}

// The given period starts as the period shown; once applied, the buttons that need rows are
// enabled at once, and those that need a person follow the current event however it moves.
TEST_F(JournalArea, GivenPeriodStartsAsShownAndTheButtonsFollowTheCurrentEvent)
{
    open();
    auto* grid = w<QTableView>("dgEvents");
    w<QAction>("miPeriod")->trigger();
    // The date panel starts from the period shown, 2 to 8 December.
    EXPECT_EQ(w<QDateEdit>("deBegin")->date(), Monday);
    EXPECT_EQ(w<QDateEdit>("deEnd")->date(), Monday.addDays(6));
    // Moving the start back to 1 December adds Sunday's event, so five rows after applying. Device
    // statistics stay disabled until then.
    w<QDateEdit>("deBegin")->setDate(Monday.addDays(-1));
    EXPECT_FALSE(w<QPushButton>("btDevStat")->isEnabled());
    w<QPushButton>("btApply")->click();
    ASSERT_EQ(rows(), 5);
    for (const char* name : {"btDevStat", "btPrint", "btWho", "btPresence"})
        EXPECT_TRUE(w<QPushButton>(name)->isEnabled()) << name;

    // The last event has no person: moving onto it by keyboard disables what needs one.
    grid->setFocus();
    // Ctrl+End moves to the last row, the Thursday event without a person. The person buttons
    // disable there, while Print does not need a person.
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    ASSERT_EQ(grid->currentIndex().row(), 4);
    EXPECT_TRUE(cell(4, EventJournal::StaffName).trimmed().isEmpty());
    EXPECT_FALSE(w<QPushButton>("btWho")->isEnabled());
    EXPECT_FALSE(w<QPushButton>("btPresence")->isEnabled());
    EXPECT_TRUE(w<QPushButton>("btPrint")->isEnabled());
    // Moving up onto Ivanov's Wednesday entry enables the person buttons again.
    QTest::keyClick(grid, Qt::Key_Up);
    EXPECT_EQ(grid->currentIndex().row(), 3);
    EXPECT_TRUE(w<QPushButton>("btWho")->isEnabled());
    EXPECT_TRUE(w<QPushButton>("btPresence")->isEnabled());

    // A period chosen from the list and then the given one again: it starts as shown.
    w<QAction>("miPrevDay")->trigger();
    // After the previous day, the panel opens on 1 December for both dates.
    w<QAction>("miPeriod")->trigger();
    EXPECT_EQ(w<QDateEdit>("deBegin")->date(), Monday.addDays(-1));
    EXPECT_EQ(w<QDateEdit>("deEnd")->date(), Monday.addDays(-1));
}

// The columns are as wide as their texts while the grid has the room; a width the operator
// sets stays through a reload and is kept for the next time.
TEST_F(JournalArea, ColumnsFitTheirTextsAndKeepTheOperatorsWidths)
{
    // An event at a device with a long name makes the device column widen to fit it.
    const int door = device(QStringLiteral("Помещение с замком N 1 корпуса Б"));
    event(Monday, QTime(10, 0), door, m_card1, m_obrien, 118, 9);
    open();
    auto* grid = w<QTableView>("dgEvents");
    QHeaderView* header = grid->horizontalHeader();
    const QFontMetrics metrics(grid->font());
    int total = 0;
    // Each shown column is wider than every trimmed cell text in it, and together they fit inside
    // the viewport.
    for (const EventJournal::Shown& s : EventJournal::shownColumns()) {
        total += header->sectionSize(s.column);
        for (int r = 0; r < rows(); ++r)
            EXPECT_GT(header->sectionSize(s.column),
                      metrics.horizontalAdvance(
                          grid->model()->index(r, s.column).data().toString().trimmed()))
                << s.caption.toStdString() << " row " << r;
    }
    EXPECT_LE(total, grid->viewport()->width());

    // The operator narrows a column with the mouse: it stays so after a reload and next time.
    const int device = EventJournal::DName;
    // The last pixel of the device section in header-viewport coordinates, where the resize handle
    // is grabbed.
    const int edge = header->sectionViewportPosition(device) + header->sectionSize(device) - 1;
    const int y = header->height() / 2;
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
    // QTest::mouseMove carries no pressed button, so the drag is sent as a QMouseEvent with
    // LeftButton held, moving 60 pixels left.
    QMouseEvent move(QEvent::MouseMove, QPointF(edge - 60, y), header->viewport()->mapToGlobal(QPointF(edge - 60, y)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(header->viewport(), &move);
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge - 60, y));
    // The new width is below the long device name's width, so it cannot be the fitted width.
    const int narrowed = header->sectionSize(device);
    ASSERT_LT(narrowed, metrics.horizontalAdvance(QStringLiteral("Помещение с замком N 1 корпуса Б")));
    // Switching to the previous day and back reloads the rows. The width set by the operator
    // survives the reload.
    w<QAction>("miPrevDay")->trigger();
    w<QAction>("miWeek")->trigger();
    EXPECT_EQ(header->sectionSize(device), narrowed);
    // FrameDone runs before the frame is deleted, and a newly opened frame shows the same width.
    m_frame->FrameDone();
    delete m_frame;
    m_frame = nullptr;
    open();
    EXPECT_EQ(w<QTableView>("dgEvents")->horizontalHeader()->sectionSize(device), narrowed);
}

// Stored events reach the journal at once while it is in front, else when it comes forward; the
// period, the selection and the current event stay.
TEST_F(JournalArea, StoredEventsAreShownWhenTheJournalIsInFront)
{
    open();
    // O'Brien's id filter keeps his Monday and Tuesday events, and row 1 (Tuesday) is made
    // current.
    m_frame->dataSet().setFilter(FilterText::equals(QStringLiteral("staff"), m_obrien), true);
    ASSERT_EQ(rows(), 2);
    auto* grid = w<QTableView>("dgEvents");
    grid->selectRow(1);
    const QString current = cell(1, EventJournal::EvId);

    // Of these three, only O'Brien's Monday 08:00 entry is in the week and passes the filter.
    // Ivanov's does not pass, and the one 14 days later is out of the period.
    event(Monday, QTime(8, 0), m_dev, m_card1, m_obrien, 102, 9);
    event(Monday, QTime(8, 30), m_dev, m_card2, m_ivanov, 102, 10);
    event(Monday.addDays(14), QTime(8, 0), m_dev, m_card1, m_obrien, 102, 9);
    Q_EMIT m_ctx->eventsStored();
    // The new 08:00 event is sorted first, and the current event stays on the same EV_ID although
    // it moved down a row.
    ASSERT_EQ(rows(), 3);
    EXPECT_EQ(cell(0, EventJournal::EvTime), QStringLiteral("08:00:00"));
    EXPECT_EQ(cell(grid->currentIndex().row(), EventJournal::EvId), current);
    EXPECT_EQ(m_frame->kind(), 2);

    // While deactivated, a stored event is not shown. Activating adds O'Brien's Thursday exit as
    // the last row and keeps the current event.
    m_frame->FrameDeactivate();
    event(Monday.addDays(3), QTime(7, 0), m_dev, m_card1, m_obrien, 103, 9);
    Q_EMIT m_ctx->eventsStored();
    EXPECT_EQ(rows(), 3);
    m_frame->FrameActivate();
    ASSERT_EQ(rows(), 4);
    EXPECT_EQ(cell(3, EventJournal::EvDate), QStringLiteral("05.12.2024"));
    EXPECT_EQ(cell(grid->currentIndex().row(), EventJournal::EvId), current);
}

TEST_F(JournalArea, OrderTitlesExportAndTheBusyGuard)
{
    open();
    // Descending order puts Thursday 5 December first, and ascending puts Monday first.
    w<QAction>("acSortDesc")->trigger();
    EXPECT_EQ(cell(0, EventJournal::EvDate), QStringLiteral("05.12.2024"));
    w<QAction>("acSortAsc")->trigger();
    EXPECT_EQ(cell(0, EventJournal::EvDate), QStringLiteral("02.12.2024"));
    // A clicked title sorts by its column and keeps the current event.
    auto* grid = w<QTableView>("dgEvents");
    grid->selectRow(1);
    const QString current = grid->model()->index(1, EventJournal::EvId).data().toString();
    // Clicking the person title sorts by that column, so the event without a person comes first.
    // The current event is kept.
    Q_EMIT grid->horizontalHeader()->sectionClicked(EventJournal::StaffName);
    EXPECT_EQ(cell(0, EventJournal::StaffName), QString());
    EXPECT_EQ(
        grid->model()->index(grid->currentIndex().row(), EventJournal::EvId).data().toString(),
        current);
    // The export writes the shown rows as the sheet "Статистика".
    const QString file = m_home.file(QStringLiteral("journal.xlsx"));
    // The scripted service answers the save dialog with this path.
    m_msg.answerPath(file);
    w<QAction>("acExport")->trigger();
    XlsxReader reader;
    ASSERT_TRUE(reader.read(file)) << reader.error().toStdString();
    EXPECT_EQ(reader.sheets().first().name, QStringLiteral("Статистика"));
    // While a job holds the driver, reading the journals waits.
    m_ctx->gateway().beginJob();
    // While a job holds the gateway, Load is disabled. Calling LoadEvents directly shows the busy
    // text, and endJob releases the gateway.
    EXPECT_FALSE(w<QPushButton>("btLoad")->isEnabled());
    m_frame->LoadEvents();
    EXPECT_TRUE(m_msg.saw(DriverGateway::busyText()));
    m_ctx->gateway().endJob();
}

TEST_F(JournalArea, TimeSliderStepsByQuarterHours)
{
    TimeEdit edit;
    edit.show();
    edit.openSlider();
    auto* slider = w<QSlider>("tbTime", edit.popup());
    // 96 positions, from 0 to 95, one per quarter hour of a day.
    EXPECT_EQ(slider->maximum() + 1, 96);
    // Position 37 is 37 × 15 = 555 minutes, which is 09:15.
    slider->setValue(37);
    EXPECT_EQ(edit.text(), QStringLiteral("09 : 15"));
    EXPECT_EQ(w<QLabel>("lbTime", edit.popup())->text(), QStringLiteral("09 : 15"));
    // Return confirms the value and closes the popup.
    QTest::keyClick(slider, Qt::Key_Return);
    EXPECT_FALSE(edit.popup()->isVisible());
    // The text the edit writes is a time the filter language accepts.
    EXPECT_NO_THROW(FilterExpr::readValue(FilterType::Time, edit.text()));
}

TEST_F(JournalArea, PresentedCardIsLoadedWithOwnerAndEventText)
{
    // Starts the driver process, which must report that it started before the frame connects to
    // it.
    DriverProcess driver({QStringLiteral("--delay"), QStringLiteral("20")});
    ASSERT_TRUE(driver.started()) << driver.output().toStdString();
    ASSERT_EQ(ConnectDriver(driver.computer(), 1), 0);
    // The configuration is built from the connected driver before any pass is presented.
    AutoConfig(m_db, DriverGateway::current()).MakeAutoConfig(false);
    int card = 0;
    const int owner = person(QStringLiteral("Петров"), QStringLiteral("Пётр"), m_dep, 345, &card);
    // Series 12 and number 345 match the family and number in the presented command.
    Sql::exec(m_db, QStringLiteral("UPDATE CARDS SET CARD_FAM = 12 WHERE CARD_ID = ?"), {card});
    ASSERT_NO_FATAL_FAILURE(present(driver, "present 1 1 12 345"));
    // The real date is used so that the current week contains the presented event.
    open(QDate::currentDate());
    ASSERT_NO_FATAL_FAILURE(load());
    bool found = false;
    for (int r = 0; r < rows(); ++r)
        if (cell(r, EventJournal::NCard) == QStringLiteral("345")) {
            found = true;
            EXPECT_EQ(cell(r, EventJournal::StaffName), QStringLiteral("Петров Пётр"));
            EXPECT_EQ(cell(r, EventJournal::Staff).toInt(), owner);
            EXPECT_FALSE(cell(r, EventJournal::Name).isEmpty());
            // The row's event text equals the LIST_EL NAME for the EV_CODE stored with pass 345.
            EXPECT_EQ(
                cell(r, EventJournal::Name),
                Sql::scalar(m_db, QStringLiteral("SELECT L.NAME FROM EVENTS E JOIN LIST_EL L ON "
                                                 "E.EV_CODE = L.GLOBAL WHERE E.NCARD = 345"))
                    .toString());
        }
    EXPECT_TRUE(found);
}

// A pass freed after it was issued still opens the door: its passage is shown under its series
// and number with no person, in the journal area and in the exported journal.
TEST_F(JournalArea, PassageOfAFreedPassIsShownAndExported)
{
    DriverProcess driver({QStringLiteral("--delay"), QStringLiteral("20")});
    ASSERT_TRUE(driver.started()) << driver.output().toStdString();
    ASSERT_EQ(ConnectDriver(driver.computer(), 1), 0);
    AutoConfig(m_db, DriverGateway::current()).MakeAutoConfig(false);
    int card = 0;
    person(QStringLiteral("Петров"), QStringLiteral("Пётр"), m_dep, 346, &card);
    // The pass is freed, so it has no owner when it is presented.
    Sql::exec(m_db,
              QStringLiteral("UPDATE CARDS SET CARD_FAM = 12, STAFF = NULL WHERE CARD_ID = ?"),
              {card});
    ASSERT_NO_FATAL_FAILURE(present(driver, "present 1 1 12 346"));
    const QDate today = QDate::currentDate();
    open(today);
    ASSERT_NO_FATAL_FAILURE(load());
    int found = 0;
    for (int r = 0; r < rows(); ++r)
        if (cell(r, EventJournal::NCard) == QStringLiteral("346")) {
            ++found;
            EXPECT_EQ(cell(r, EventJournal::FCard), QStringLiteral("12"));
            EXPECT_EQ(cell(r, EventJournal::StaffName), QString());
            EXPECT_EQ(cell(r, EventJournal::DepName), QString());
            EXPECT_TRUE(
                w<QTableView>("dgEvents")->model()->index(r, EventJournal::Staff).data().isNull());
            EXPECT_FALSE(cell(r, EventJournal::Name).isEmpty());
        }
    // The passage is shown once, with series 12 and no person, department or STAFF.
    EXPECT_EQ(found, 1);

    const QString csv = m_home.file(QStringLiteral("freed.csv"));
    const QString day = today.toString(QStringLiteral("dd.MM.yyyy"));
    // The command-line export reads today's events into a CSV file.
    const AcsctlRun run =
        runAcsctl(m_home.path(), {QStringLiteral("export-events"), QStringLiteral("--from"), day,
                                  QStringLiteral("--to"), day, csv});
    ASSERT_EQ(run.code, 0) << run.out.toStdString() << run.err.toStdString();
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    QStringList exported;
    // Lines are picked by their trailing series and number, ";12;346".
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (line.trimmed().endsWith(QStringLiteral(";12;346")))
            exported << line.trimmed();
    ASSERT_EQ(exported.size(), 1) << text.toStdString();
    // The exported line begins with an empty first field, then the day.
    EXPECT_TRUE(exported[0].startsWith(QLatin1Char(';') + day + QLatin1Char(';')))
        << exported[0].toStdString();
}

} // namespace

TEST_F(JournalArea, ColumnsShowTheirCaptionsAndOneLinePerEvent)
{
    open();
    auto* grid = w<QTableView>("dgEvents");
    // Word wrap is off, so each event takes one line.
    EXPECT_FALSE(grid->wordWrap());
    QHeaderView* header = grid->horizontalHeader();
    for (const EventJournal::Shown& s : EventJournal::shownColumns()) {
        EXPECT_GE(header->sectionSize(s.column), header->sectionSizeHint(s.column))
            << s.caption.toStdString();
        // No column is narrower than its header's size hint, or than its declared width multiplied
        // by 8.
        EXPECT_GE(header->sectionSize(s.column), s.width * 8) << s.caption.toStdString();
    }
}
