#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include "support/modaldriver.h"

#include "access/ui/devicemodepanel.h"
#include "app/appsettings.h"
#include "app/staffselection.h"
#include "database/sqlexec.h"
#include "device_fixture.h"
#include "shell/ui/frmmain.h"
#include "staff/passrepository.h"
#include "staff/ui/fmexpiredpasses.h"

// The access area as the operator reaches it: each mode's own find and sort, the selections of
// the staff list, the controller's details, the expired-pass view from the menu and the keyboard,
// and the rights grid's controller names read whole.
namespace {

void findText(ModalDriver& driver, const QString& field, const QString& pattern)
{
    driver.then([field, pattern](QWidget* dialog) {
        auto* fields = dialog->findChild<QComboBox*>(QStringLiteral("cbField"));
        ASSERT_NE(fields, nullptr);
        ASSERT_GE(fields->findText(field), 0) << field.toStdString();
        fields->setCurrentIndex(fields->findText(field));
        dialog->findChild<QComboBox*>(QStringLiteral("cbPattern"))->setEditText(pattern);
        dialog->findChild<QPushButton*>(QStringLiteral("btStart"))->click();
        dialog->findChild<QPushButton*>(QStringLiteral("btClose"))->click();
    });
}

} // namespace

// Ctrl+F in the controller grid, the area's "Найти" and the main menu's item find a controller
// while the controllers are shown, a person while the staff are; sorting sorts the list shown.
TEST_F(DeviceAreaTest, FindAndSortActOnTheListShown)
{
    addDevice(1, QStringLiteral("Бухгалтерия"), 1);
    const int store = addDevice(2, QStringLiteral("Склад"), 2);
    addDevice(3, QStringLiteral("Архив"), 1);
    for (const char* name : {"Борисов", "Андреев"})
        person(QString::fromUtf8(name));
    m_state.SubsystemRights.fill(true);
    TfrmMain window(*m_ctx);
    window.resize(1280, 800);
    auto* area = qobject_cast<TfrmDevice*>(window.ShowFrame(QStringLiteral("frmDevice")));
    ASSERT_NE(area, nullptr);
    window.show();
    QApplication::setActiveWindow(&window);
    auto* devices = area->findChild<QTableWidget*>(QStringLiteral("DBGrid1"));
    auto* staff = area->findChild<QTableWidget*>(QStringLiteral("dgStaff"));
    ASSERT_EQ(devices->rowCount(), 3);
    const auto names = [](QTableWidget* grid) { return column(grid, 0); };
    auto item = [&window](const char* name) {
        return window.findChild<QAction*>(QString::fromLatin1(name));
    };

    // The title's click and the menu's sort items sort the controllers, the staff stay.
    devices->horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(names(devices), (QStringList{QStringLiteral("Архив"), QStringLiteral("Бухгалтерия"),
                                           QStringLiteral("Склад")}));
    devices->setCurrentCell(0, 0);
    ASSERT_TRUE(item("miSortZA")->isEnabled());
    item("miSortZA")->trigger();
    EXPECT_EQ(names(devices).first(), QStringLiteral("Склад"));
    EXPECT_EQ(area->devicePanel().currentDeviceId(),
              devices->item(devices->rowCount() - 1, 0)->data(Qt::UserRole).toInt())
        << "the current controller stays current";

    // Ctrl+F with the focus in the controller grid.
    ModalDriver driver;
    findText(driver, QStringLiteral("Название"), QStringLiteral("скл"));
    devices->setCurrentCell(2, 0);
    devices->setFocus();
    QTest::keyClick(devices, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(driver.handled(), 1);
    EXPECT_EQ(area->devicePanel().currentDeviceId(), store);

    // The same menu item in the staff mode searches the staff.
    area->setMode(TfrmDevice::Mode::Staff);
    staff->setCurrentCell(0, 1);
    findText(driver, QStringLiteral("Сотрудник"), QStringLiteral("Бор"));
    ASSERT_TRUE(item("miFind")->isEnabled());
    item("miFind")->trigger();
    EXPECT_EQ(driver.handled(), 2);
    EXPECT_EQ(staff->item(staff->currentRow(), 1)->text(), QStringLiteral("Борисов"));
    item("miSortAZ")->trigger();
    EXPECT_EQ(column(staff, 1).first(), QStringLiteral("Андреев"));
    EXPECT_EQ(names(devices).first(), QStringLiteral("Склад"))
        << "the controllers keep their order";
}

// The staff mode offers the register's selections on its own list; the register is not touched.
TEST_F(DeviceAreaTest, StaffModeSelectionsNarrowItsList)
{
    const int stock = listItem(QStringLiteral("DEPART"), QStringLiteral("Склад"));
    person(QStringLiteral("Андреев"));
    const int moved = person(QStringLiteral("Сидоров"));
    Sql::exec(m_db, QStringLiteral("UPDATE STAFF SET DEPART = ? WHERE STAFF_ID = ?"),
              {stock, moved});
    open();
    m_frame->setMode(TfrmDevice::Mode::Staff);
    for (const char* name : {"actFilt", "actFiltDepart"})
        EXPECT_TRUE(w<QAction>(name)->isEnabled()) << name;
    auto* staff = w<QTableWidget>("dgStaff");
    ASSERT_EQ(staff->rowCount(), 2);

    ModalDriver builder;
    builder.then([](QWidget* d) {
        auto* field = d->findChild<QComboBox*>(QStringLiteral("cbField"));
        field->setCurrentIndex(field->findText(QStringLiteral("Сотрудник")));
        d->findChild<QPushButton*>(QStringLiteral("btAdd"))->click();
        d->findChild<QComboBox*>(QStringLiteral("edValue1"))->setEditText(QStringLiteral("андреев"));
        d->findChild<QPushButton*>(QStringLiteral("btApply"))->click();
        qobject_cast<QDialog*>(d)->reject();
    });
    w<QAction>("actFilt")->trigger();
    EXPECT_EQ(builder.handled(), 1);
    EXPECT_EQ(column(staff, 1), QStringList{QStringLiteral("Андреев")});
    ModalDriver depart;
    depart.then([](QWidget* d) {
        auto* list = d->findChild<QListWidget*>(QStringLiteral("lbDepart"));
        ASSERT_NE(list, nullptr);
        list->setCurrentItem(list->findItems(QStringLiteral("Склад"), Qt::MatchExactly).first());
        d->findChild<QPushButton*>(QStringLiteral("btApply"))->click();
    });
    w<QAction>("actFiltDepart")->trigger();
    EXPECT_EQ(depart.handled(), 1);
    EXPECT_EQ(column(staff, 1), QStringList{QStringLiteral("Сидоров")});
    auto* note = w<QLabel>("lbFilter");
    EXPECT_FALSE(note->isHidden());
    EXPECT_EQ(note->text(), QStringLiteral("Применен фильтр по подразделению"));
    // The published list of the register is not this one.
    EXPECT_TRUE(m_ctx->staffSelection().narrowing().condition.isEmpty());
}

// "Сведения" is on the controller grid's menu and tells what the area knows of the controller.
TEST_F(DeviceAreaTest, DeviceMenuShowsDetails)
{
    const int door = addDevice(7, QStringLiteral("Главный вход"), 2);
    const int id = person(QStringLiteral("Андреев"));
    grant(door, id);
    open();
    auto* menu = w<QMenu>("pmDevices");
    QAction* info = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == QStringLiteral("Сведения"))
            info = a;
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->isVisible());
    ASSERT_TRUE(info->isEnabled());
    info->trigger();
    ASSERT_FALSE(m_msg.texts().isEmpty());
    const QString shown = m_msg.texts().last();
    for (const QString& part : {QStringLiteral("Название: Главный вход"), QStringLiteral("Код: 7"),
                                QStringLiteral("Предоставлен доступ: 1")})
        EXPECT_TRUE(shown.contains(part)) << shown.toStdString();
}

// The expired-pass view is reached from the area's menu and by Ctrl+E even when the tool bar
// has no room for its button; its overflow lists it.
TEST_F(DeviceAreaTest, ExpiredViewHasMenuItemsAndKey)
{
    const QDate today = QDate::currentDate();
    const int door = addDevice(2, QStringLiteral("Дверь"), 2);
    const int late = person(QStringLiteral("Андреев"));
    person(QStringLiteral("Борисов"));
    grant(door, late);
    PassRepository(m_db).issue(late,
                               PassRepository::checkNew(QStringLiteral("5"), QStringLiteral("1"),
                                                        today.addDays(-30), today));
    m_state.SubsystemRights.fill(true);
    TfrmMain window(*m_ctx);
    window.resize(1280, 800);
    auto* area = qobject_cast<TfrmDevice*>(window.ShowFrame(QStringLiteral("frmDevice")));
    ASSERT_NE(area, nullptr);
    window.show();
    QApplication::setActiveWindow(&window);
    area->setMode(TfrmDevice::Mode::Staff);
    auto* staff = area->findChild<QTableWidget*>(QStringLiteral("dgStaff"));
    auto* on = window.findChild<QAction*>(QStringLiteral("miExpiredOn"));
    auto* off = window.findChild<QAction*>(QStringLiteral("miExpiredOff"));
    ASSERT_NE(on, nullptr);
    ASSERT_NE(off, nullptr);
    EXPECT_TRUE(on->isEnabled());
    EXPECT_FALSE(off->isEnabled());

    ModalDriver driver;
    const auto tomorrow = [](QWidget* form) {
        EXPECT_EQ(form->objectName(), QStringLiteral("FormExpired"));
        form->findChild<QPushButton*>(QStringLiteral("btOK"))->click();
    };
    driver.then(tomorrow);
    on->trigger();
    EXPECT_EQ(driver.handled(), 1);
    EXPECT_EQ(column(staff, 1), QStringList{QStringLiteral("Андреев")});
    EXPECT_FALSE(on->isEnabled());
    EXPECT_TRUE(off->isEnabled());
    off->trigger();
    EXPECT_EQ(staff->rowCount(), 2);

    // The key, with the focus in the staff list.
    driver.then(tomorrow);
    QApplication::setActiveWindow(&window);
    staff->setFocus();
    QTest::keyClick(staff, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(driver.handled(), 2);
    EXPECT_EQ(staff->rowCount(), 1);
    auto* button = area->findChild<QToolButton*>(QStringLiteral("btExpired"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isChecked());
    QApplication::setActiveWindow(&window); // the date form was the active one
    QTest::keyClick(staff, Qt::Key_E, Qt::ControlModifier);
    EXPECT_FALSE(button->isChecked());
    EXPECT_EQ(staff->rowCount(), 2);

    // An action of the bar, so that the bar's overflow menu can list it.
    auto* bar = area->findChild<QToolBar*>(QStringLiteral("tbStaff"));
    EXPECT_TRUE(bar->actions().contains(area->findChild<QAction*>(QStringLiteral("actExpired"))));
}

// The rights grid shows a controller's long name whole.
TEST_F(DeviceAreaTest, RightsGridFitsControllerNames)
{
    const QString longName = QStringLiteral("Главный вход административного корпуса, 2 этаж");
    const int door = addDevice(2, longName, 2);
    const int id = person(QStringLiteral("Андреев"));
    grant(door, id);
    open();
    m_frame->setMode(TfrmDevice::Mode::Staff);
    auto* rights = w<QTableWidget>("dgRights");
    ASSERT_EQ(rights->rowCount(), 1);
    EXPECT_GE(rights->columnWidth(0), rights->fontMetrics().horizontalAdvance(longName));
}

// The question at login says what it is about and names the people.
TEST_F(DeviceAreaTest, LoginExpiredQuestionNamesThePeople)
{
    const QDate today = QDate::currentDate();
    const int door = addDevice(2, QStringLiteral("Дверь"), 2);
    const int late = person(QStringLiteral("Андреев"), QStringLiteral("Андрей"));
    Sql::exec(m_db, QStringLiteral("UPDATE STAFF SET TAB_NO = ? WHERE STAFF_ID = ?"),
              {QStringLiteral("             12"), late});
    person(QStringLiteral("Борисов"));
    grant(door, late);
    PassRepository(m_db).issue(late,
                               PassRepository::checkNew(QStringLiteral("5"), QStringLiteral("1"),
                                                        today.addDays(-30), today));
    TfmExpiredPasses prompt;
    m_dm->setExpiredPassPrompt(&prompt);
    QString text;
    QStringList people;
    ModalDriver driver;
    driver.then([&](QWidget* d) {
        text = d->findChild<QLabel*>(QStringLiteral("lbText"))->text();
        auto* list = d->findChild<QListWidget*>(QStringLiteral("lbStaff"));
        for (int i = 0; i < list->count(); ++i)
            people << list->item(i)->text();
        d->findChild<QPushButton*>(QStringLiteral("btOK"))->click(); // "Оставить как есть"
    });
    m_dm->ReviewExpiredPasses();
    m_dm->setExpiredPassPrompt(nullptr);
    EXPECT_EQ(driver.handled(), 1);
    EXPECT_EQ(text, QStringLiteral("Есть сотрудники с просроченными пропусками"));
    EXPECT_EQ(people, QStringList{QStringLiteral("Андреев Андрей (Таб № 12)")});
}
