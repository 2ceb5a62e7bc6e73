#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include "support/modaldriver.h"

#include "access/ui/devicestaffpanel.h"
#include "app/appsettings.h"
#include "database/sqlexec.h"
#include "device_fixture.h"
#include "staff/passrepository.h"

namespace {

QString d(const QDate& date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace

// The expired-pass view binds its date: the person whose pass ends by the date chosen (with a
// right that is not denied) is listed, the one valid later is not; releasing the button brings
// the whole list back.
TEST_F(DeviceAreaTest, ExpiredViewUsesTheChosenDate)
{
    const int dev = addDevice(2, QStringLiteral("Дверь"), 2);
    const int soon = person(QStringLiteral("Андреев"));
    const int later = person(QStringLiteral("Борисов"));
    const QDate today = QDate::currentDate();
    PassRepository passes(m_db);
    passes.issue(soon,
                 PassRepository::checkNew("1", "1", d(today.addDays(-10)), d(today.addDays(20))));
    passes.issue(later,
                 PassRepository::checkNew("2", "1", d(today.addDays(-10)), d(today.addYears(1))));
    grant(dev, soon);
    grant(dev, later);

    open();
    m_frame->setMode(TfrmDevice::Mode::Staff);
    auto* staff = w<QTableWidget>("dgStaff");
    ASSERT_EQ(staff->rowCount(), 2);
    // Days across a month boundary: a comparison as text would pick the wrong people. The
    // date comes from the register's date form.
    ModalDriver driver;
    driver.then([&](QWidget* form) {
        form->findChild<QDateEdit*>(QStringLiteral("edDate"))->setDate(today.addDays(40));
        form->findChild<QPushButton*>(QStringLiteral("btOK"))->click();
    });
    w<QToolButton>("btExpired")->setChecked(true);
    EXPECT_EQ(driver.handled(), 1);
    EXPECT_EQ(column(staff, 1), QStringList{QStringLiteral("Андреев")});
    EXPECT_TRUE(w<QToolButton>("btExpired")->toolTip().startsWith(QStringLiteral("Отмена")));
    w<QToolButton>("btExpired")->setChecked(false);
    EXPECT_EQ(staff->rowCount(), 2);
}

// The start-up check box shows and sets [Options] Expired.
TEST_F(DeviceAreaTest, StartupExpiredCheckBox)
{
    open();
    m_frame->setMode(TfrmDevice::Mode::Staff);
    auto* box = w<QCheckBox>("cbExpired");
    EXPECT_EQ(box->text(), QStringLiteral("Анализ просроченных пропусков при  запуске приложения"));
    EXPECT_FALSE(box->isChecked());
    box->click();
    EXPECT_TRUE(m_settings->reviewExpiredPasses());
    box->click();
    EXPECT_FALSE(m_settings->reviewExpiredPasses());
}

// A date typed in the pass grid goes through the date-order check: an end before the start is
// refused with its message and nothing is stored; a sound one is stored.
TEST_F(DeviceAreaTest, PassGridDatesKeepTheirOrder)
{
    const int id = person(QStringLiteral("Андреев"));
    const int card = PassRepository(m_db).issue(
        id, PassRepository::checkNew("5", "2", "01.03.2026", "31.03.2026"));
    open();
    m_frame->setMode(TfrmDevice::Mode::Staff);
    auto* grid = w<QTableWidget>("dgPasses");
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->item(0, 2)->text().isEmpty(), false);
    struct Case
    {
        int column;
        QDate date;
        bool stored;
    };
    for (const Case& c : {Case{3, QDate(2026, 2, 1), false}, Case{3, QDate(2026, 3, 1), true},
                          Case{2, QDate(2026, 3, 2), false}}) {
        m_msg.clear();
        grid->item(0, c.column)->setData(Qt::EditRole, c.date);
        const QString column = c.column == 2 ? QStringLiteral("DATE0") : QStringLiteral("DATE1");
        const QDate stored =
            scalar(QStringLiteral("SELECT %1 FROM CARDS WHERE CARD_ID = ?").arg(column), {card})
                .toDate();
        EXPECT_EQ(stored == c.date, c.stored) << c.date.toString().toStdString();
        EXPECT_EQ(m_msg.saw(QStringLiteral("даты начала и конца переставлены")), !c.stored);
        EXPECT_EQ(grid->item(0, c.column)->data(Qt::EditRole).toDate(), stored);
    }
}

// The staff list sorts by a clicked title, reversed by a second click, keeping the person.
TEST_F(DeviceAreaTest, StaffListSortsByTitle)
{
    const int b = person(QStringLiteral("Борисов"));
    person(QStringLiteral("Андреев"));
    person(QStringLiteral("Васильев"));
    open();
    m_frame->setMode(TfrmDevice::Mode::Staff);
    m_frame->staffPanel().locateStaff(b);
    auto* staff = w<QTableWidget>("dgStaff");
    auto* header = staff->horizontalHeader();
    Q_EMIT header->sectionClicked(1);
    EXPECT_EQ(column(staff, 1), (QStringList{QStringLiteral("Андреев"), QStringLiteral("Борисов"),
                                             QStringLiteral("Васильев")}));
    Q_EMIT header->sectionClicked(1);
    EXPECT_EQ(column(staff, 1), (QStringList{QStringLiteral("Васильев"), QStringLiteral("Борисов"),
                                             QStringLiteral("Андреев")}));
    EXPECT_EQ(m_frame->staffPanel().currentStaffId(), b);
    EXPECT_EQ(w<QLabel>("lbHead")->text(), QStringLiteral("Борисов"));
}

// The pass commands stay disabled until the staff register's dialogs are set; a handler given
// replaces the area's own and gets the current person and controller.
TEST_F(DeviceAreaTest, HandlersEnableTheirCommands)
{
    const int dev = addDevice(2, QStringLiteral("Дверь"), 2);
    const int id = person(QStringLiteral("Андреев"));
    grant(dev, id);
    open();
    m_frame->setMode(TfrmDevice::Mode::Staff);
    // The pass issue and the search are the register's own dialogs unless replaced.
    EXPECT_FALSE(w<QAction>("actAllowEnter")->isEnabled());
    for (const char* name :
         {"actIssuePass", "actFind", "actAllowStaffAccs", "actChangeStaffAccs", "actGraphics"})
        EXPECT_TRUE(w<QAction>(name)->isEnabled()) << name;
    int issuedFor = 0;
    m_frame->setIssuePassHandler([&](int staffId) {
        issuedFor = staffId;
        PassRepository(m_db).issue(staffId,
                                   PassRepository::checkNew("7", "3", "01.03.2026", "31.03.2026"));
        return true;
    });
    DeviceAreaHandlers h;
    int changed = 0;
    h.changeStaffAccs = [&](int staffId, int deviceId) {
        changed = staffId * 1000 + deviceId;
        return false;
    };
    m_frame->setRightsHandlers(h);
    ASSERT_TRUE(w<QAction>("actIssuePass")->isEnabled());
    w<QAction>("actIssuePass")->trigger();
    EXPECT_EQ(issuedFor, id);
    EXPECT_EQ(column(w<QTableWidget>("dgPasses"), 0), QStringList{QStringLiteral("7")});
    ASSERT_TRUE(w<QAction>("actChangeStaffAccs")->isEnabled());
    // Enter in the rights grid changes the current right, as its button does.
    auto* rights = w<QTableWidget>("dgRights");
    m_frame->activateWindow();
    rights->setFocus();
    QTest::keyClick(rights, Qt::Key_Return);
    EXPECT_EQ(changed, id * 1000 + dev);
    // The issue hook survives the rights handlers being set again.
    m_frame->setRightsHandlers(h);
    EXPECT_TRUE(w<QAction>("actIssuePass")->isEnabled());
}

// The one-off release of the double-pass block asks the controller for every pass of the
// person; a controller whose reader orientation is not set is refused with a message.
TEST_F(DeviceAreaTest, DoublePassReleaseReportsTheOutcome)
{
    startDriver();
    const int door = deviceOfCode(2);
    const int id = person(QStringLiteral("Андреев"));
    PassRepository(m_db).issue(id, PassRepository::checkNew("8", "1", "01.03.2026", "31.12.2030"));
    grant(door, id);
    open();
    m_frame->setMode(TfrmDevice::Mode::Staff);
    m_frame->staffPanel().locateStaff(id);
    ASSERT_TRUE(w<QAction>("actAllowEnter")->isEnabled());
    ASSERT_TRUE(w<QAction>("actAllowExit")->isEnabled());
    w<QAction>("actAllowEnter")->trigger();
    EXPECT_TRUE(m_msg.saw(QStringLiteral("Успешная операция.")))
        << m_msg.texts().join('|').toStdString();

    m_msg.clear();
    Sql::exec(m_db, QStringLiteral("UPDATE DEVICES SET READER = NULL WHERE DEVICE_ID = ?"), {door});
    w<QAction>("actAllowExit")->trigger();
    ASSERT_EQ(m_msg.shown().size(), 1);
    EXPECT_NE(m_msg.shown().first().kind, IMessageService::Kind::Information)
        << m_msg.shown().first().text.toStdString();
}

// "Предоставить" opens the room list for the person; the rooms checked there become his rights
// and the grid shows them.
TEST_F(DeviceAreaTest, GrantingRoomsFromTheStaffMode)
{
    const int door = addDevice(2, QStringLiteral("Дверь"), 2);
    const int gate = addDevice(3, QStringLiteral("Ворота"), 2);
    const int id = person(QStringLiteral("Андреев"));
    open();
    m_frame->setMode(TfrmDevice::Mode::Staff);
    EXPECT_EQ(w<QTableWidget>("dgRights")->rowCount(), 0);
    QString dialogName;
    QTimer::singleShot(0, [&dialogName] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog)
            return;
        dialogName = dialog->objectName();
        dialog->findChild<QPushButton*>(QStringLiteral("btCheckAll"))->click();
        dialog->findChild<QPushButton*>(QStringLiteral("btOK"))->click();
    });
    w<QAction>("actAllowStaffAccs")->trigger();
    EXPECT_EQ(dialogName, QStringLiteral("frmAccess"));
    EXPECT_EQ(column(w<QTableWidget>("dgRights"), 0),
              (QStringList{QStringLiteral("Ворота"), QStringLiteral("Дверь")}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM STAFF_LIST WHERE STAFF = ? AND DEVICE IN "
                                   "(?, ?)"),
                    {id, door, gate}),
              2);
}

// "Поиск" in the staff mode is the register's search dialog over the area's staff list.
TEST_F(DeviceAreaTest, SearchFindsAPersonInTheStaffList)
{
    person(QStringLiteral("Андреев"));
    const int wanted = person(QStringLiteral("Борисов"));
    open();
    m_frame->setMode(TfrmDevice::Mode::Staff);
    auto* staff = w<QTableWidget>("dgStaff");
    staff->setCurrentCell(0, 1);
    ModalDriver driver;
    driver.then([&](QWidget* dialog) {
        auto* field = dialog->findChild<QComboBox*>(QStringLiteral("cbField"));
        field->setCurrentIndex(field->findText(QStringLiteral("Сотрудник")));
        dialog->findChild<QComboBox*>(QStringLiteral("cbPattern"))
            ->setEditText(QStringLiteral("Борис"));
        dialog->findChild<QPushButton*>(QStringLiteral("btStart"))->click();
        dialog->findChild<QPushButton*>(QStringLiteral("btClose"))->click();
    });
    ASSERT_TRUE(w<QAction>("actFind")->isEnabled());
    w<QAction>("actFind")->trigger();
    EXPECT_EQ(driver.handled(), 1);
    EXPECT_EQ(staff->item(staff->currentRow(), 1)->text(), QStringLiteral("Борисов"));
    EXPECT_EQ(staff->item(staff->currentRow(), 0)->data(Qt::UserRole).toInt(), wanted);
}

// The trail of passes and rights opens from the area: an issued pass is on it.
TEST_F(DeviceAreaTest, AuditTrailOpensFromTheArea)
{
    const int id = person(QStringLiteral("Андреев"));
    PassRepository(m_db).issue(id, PassRepository::checkNew("5", "2", "01.03.2026", "31.03.2026"));
    open();
    int rows = -1;
    ModalDriver driver;
    driver.then([&](QWidget* dialog) {
        EXPECT_EQ(dialog->objectName(), QStringLiteral("frmAudit"));
        rows = dialog->findChild<QTableWidget*>(QStringLiteral("dgAudit"))->rowCount();
        dialog->findChild<QPushButton*>(QStringLiteral("btClose"))->click();
    });
    w<QAction>("actAudit")->trigger();
    EXPECT_EQ(driver.handled(), 1);
    EXPECT_EQ(rows, 1);
}
