/*
 * Drives the configurator area TfrConfigWin through child widgets found by object name, with a
 * database, a scripted message service and a driver supplied by the ConfigTest base. SetUp opens
 * the main database alias, then builds the settings, the data module and the context in that
 * order, each from the one before. TearDown closes frames, deletes the area and disconnects the
 * driver, then destroys these objects in reverse order. The tests select rows by device name, edit
 * fields and press buttons. They then compare the stored device row, the controller's held
 * parameters and the messages shown.
 */
#include <QApplication>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

#include "app/appcontext.h"
#include "app/appsettings.h"
#include "app/dmscd77.h"
#include "app/startupstate.h"
#include "configuration/autoconfig.h"
#include "configuration/configfixture.h"
#include "configuration/deviceparams.h"
#include "configuration/ui/fmsortdev.h"
#include "configuration/ui/frconfigwin.h"
#include "controllers/drivergateway.h"
#include "controllers/engine.h"
#include "database/dbengine.h"
#include "database/lists.h"
#include "database/sqlexec.h"
#include "shell/ui/frmmain.h"
#include "support/modaldriver.h"

// The configurator's work area, driven by its widgets' names, against the real driver service.
namespace {

// Types text as key presses (QTest's own typing knows only ASCII).
void type(QWidget* target, const QString& text)
{
    // Each character is sent as a press event with no key code and only text, which an editor
    // inserts as typed input; no release event is sent.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(target, &press);
    }
}

class ConfigArea : public ConfigTest
{
protected:
    void SetUp() override
    {
        ConfigTest::SetUp();
        DbEngine::openAlias(QString::fromLatin1(TdmSCD77::MainConnection), QStringLiteral("SCD77"));
        m_settings = std::make_unique<AppSettings>();
        m_dm = std::make_unique<TdmSCD77>(*m_settings, m_state);
        // The context's gateway is the one commands go through: the driver connects after it.
        m_ctx = std::make_unique<AppContext>(*m_settings, m_state, *m_dm);
    }
    void TearDown() override
    {
        // A main window, made only by the last test, holds its own area. Its frames are closed
        // before the window, and the context they were built on, go away.
        if (m_window)
            m_window->closeAllFrames();
        m_window.reset();
        // m_frame is owned here and stays null when open() was never called; deleting null does
        // nothing.
        delete m_frame;
        // The driver is disconnected before the context and the data module are destroyed, and
        // only then does the base tear down the rest.
        DisconnectDriver();
        m_ctx.reset();
        m_dm.reset();
        ConfigTest::TearDown();
    }
    TfrConfigWin* open()
    {
        // FrameInit runs before show and FrameActivate after it. settle(20) lets queued work, such
        // as a question asked on activation, finish before the test looks.
        m_frame = new TfrConfigWin(*m_ctx);
        m_frame->resize(1000, 600);
        m_frame->FrameInit();
        m_frame->show();
        m_frame->FrameActivate();
        settle(20);
        return m_frame;
    }
    template <class T> T* w(const char* name)
    {
        // When the widget is missing, this records a non-fatal failure naming it and returns the
        // null it found.
        T* found = m_frame->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QTableView* grid() { return w<QTableView>("dgDevices"); }
    QStringList column(int c)
    {
        // Collects the display text of column c for every row, in the grid's current order.
        QStringList out;
        for (int r = 0; r < grid()->model()->rowCount(); ++r)
            out << grid()->model()->index(r, c).data().toString();
        return out;
    }
    void selectName(const QString& name)
    {
        // Finds the first row whose name column equals the given name. Setting the current index
        // goes the same way as the operator's own moves, so a changed row may ask to be saved
        // first.
        const int row = column(0).indexOf(name);
        ASSERT_GE(row, 0) << name.toStdString();
        grid()->setCurrentIndex(grid()->model()->index(row, 0));
        settle(10);
    }
    void configure()
    {
        // Auto-configuration runs directly, not through the area, so the devices already exist
        // when the area opens.
        ASSERT_EQ(AutoConfig(m_db, DriverGateway::current()).MakeAutoConfig(false).outcome,
                  AutoConfigResult::Outcome::Done);
    }
    // Reads the device's stored row, found by its controller code through deviceOfCode.
    DeviceRow stored(int code) { return DeviceRows::read(m_db, deviceOfCode(code)); }
    QString storedParams(int code)
    {
        // Rebuilds the parameter text from the stored row and the device types, in the same form
        // heldParams gives for the controller, so the two can be compared.
        return DeviceParamRules::fromRow(stored(code), Lists(m_db).LoadDeviceTypes()).text();
    }

    StartupState m_state;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<TdmSCD77> m_dm;
    std::unique_ptr<AppContext> m_ctx;
    TfrConfigWin* m_frame = nullptr;
    std::unique_ptr<TfrmMain> m_window;
};

} // namespace

TEST_F(ConfigArea, EmptyListOffersConfigurationAndTransmitWritesWhatTheControllerHolds)
{
    // With a running driver and an empty device list, opening the area asks about
    // auto-configuration, and the Yes answer fills the list with five devices.
    startDriver();
    m_msg.answer(IMessageService::Answer::Yes);
    open();
    EXPECT_TRUE(m_msg.saw(QStringLiteral("В БД нет зарегистрированных контроллеров\r\nПроизвести "
                                         "автоконфигурацию ?")));
    EXPECT_EQ(column(0).size(), 5);
    EXPECT_EQ(column(0).first(), QStringLiteral("КАЛИТКА БЕЗ ПРИВОДА N 5")); // by name
    EXPECT_EQ(m_frame->title(), QStringLiteral("Конфигуратор"));

    selectName(QStringLiteral("ТУРНИКЕТ N 2"));
    snap(m_frame, QStringLiteral("config-turnstile"));
    // A turnstile shows its own panel: unblock time is disabled, anti-passback is enabled, and
    // delete is disabled for a present device.
    EXPECT_TRUE(w<QWidget>("paTurniket")->isVisibleTo(m_frame));
    EXPECT_FALSE(w<QWidget>("paZamok")->isVisibleTo(m_frame));
    EXPECT_FALSE(w<QSpinBox>("seTimeUnblock")->isEnabled());
    EXPECT_TRUE(w<QPushButton>("BitBtn1")->isEnabled());
    EXPECT_FALSE(w<QPushButton>("btDelDev")->isEnabled());
    // Parameter edits make the send button read "Передать". After sending, the controller's copy
    // and the stored row agree.
    w<QSpinBox>("seTimeOpen")->setValue(20);
    w<QToolButton>("sbOrient")->click();
    w<QToolButton>("sbDUBehind")->click();
    EXPECT_TRUE(m_frame->paramsChanged());
    EXPECT_EQ(w<QPushButton>("btSendParam")->text(), QStringLiteral("Передать"));
    w<QPushButton>("btSendParam")->click();
    EXPECT_FALSE(m_frame->paramsChanged());
    EXPECT_FALSE(w<QPushButton>("btSendParam")->isEnabled());
    EXPECT_EQ(stored(2).tOpen.toInt(), 20);
    EXPECT_EQ(heldParams(2), QStringLiteral("open=20 unblock=2 signal=0 direction=3 "
                                            "zonecontrol=0 reserved=0"));
    EXPECT_EQ(heldParams(2), storedParams(2));

    // Anti-passback goes to the controller with the stored settings, then into the row.
    EXPECT_EQ(w<QPushButton>("BitBtn1")->property("switchState").toInt(), 0);
    // The switch picture state is 0 before the click and 1 after it. The lock below shows 2, with
    // the button disabled.
    w<QPushButton>("BitBtn1")->click();
    EXPECT_EQ(stored(2).antiPass.toInt(), 1);
    EXPECT_EQ(heldParams(2), storedParams(2));
    EXPECT_EQ(w<QPushButton>("BitBtn1")->property("switchState").toInt(), 1);
    w<QPushButton>("BitBtn2")->click();
    EXPECT_EQ(stored(2).ctrlTimZones.toInt(), 1);
    // Turning on time-zone control sets zonecontrol=1 and moves direction from 3 to 7 in the
    // controller's text.
    EXPECT_EQ(heldParams(2), QStringLiteral("open=20 unblock=2 signal=0 direction=7 "
                                            "zonecontrol=1 reserved=0"));

    // A lock has no anti-passback; its own panel shows.
    selectName(QStringLiteral("Помещение с замком N 1"));
    snap(m_frame, QStringLiteral("config-lock"));
    EXPECT_TRUE(w<QWidget>("paZamok")->isVisibleTo(m_frame));
    EXPECT_FALSE(w<QPushButton>("BitBtn1")->isEnabled());
    EXPECT_EQ(w<QPushButton>("BitBtn1")->property("switchState").toInt(), 2);
    w<QRadioButton>("rbImpuls")->click();
    w<QToolButton>("sbDUSwitch")->click();
    w<QPushButton>("btSendParam")->click();
    EXPECT_EQ(heldParams(1), QStringLiteral("open=15 unblock=2 signal=7 direction=0 "
                                            "zonecontrol=0 reserved=0"));
    EXPECT_EQ(heldParams(1), storedParams(1));
    EXPECT_EQ(stored(1).nameOut.toString(), QStringLiteral("1")); // the zones' mark stays
    // The auto-configuration question is the only message shown in the whole test.
    EXPECT_TRUE(m_msg.texts().size() == 1) << m_msg.texts().join('\n').toStdString();
}

TEST_F(ConfigArea, NameAloneIsSavedWithoutTheController)
{
    // The devices are configured and then the driver is disconnected, so only what needs no
    // controller can be saved.
    startDriver();
    configure();
    DisconnectDriver();
    open();
    selectName(QStringLiteral("ТУРНИКЕТ N 2"));
    auto* name = w<QLineEdit>("edName");
    // selectAll makes the typed text replace the old name.
    name->selectAll();
    type(name, QStringLiteral("Проходная"));
    EXPECT_TRUE(m_frame->descChanged());
    // Only the description changed, so the button offers "Сохранить" instead of "Передать".
    EXPECT_EQ(w<QPushButton>("btSendParam")->text(), QStringLiteral("Сохранить"));
    w<QPushButton>("btSendParam")->click();
    EXPECT_EQ(stored(2).name, QStringLiteral("Проходная"));
    EXPECT_TRUE(m_msg.texts().isEmpty()) << m_msg.texts().join('\n').toStdString();

    // A name that says nothing is refused and stays for correction.
    name->clear();
    // Spaces alone count as no name. The input is refused, left in the field and still marked
    // changed, and cancel then restores the stored name.
    type(name, QStringLiteral("  "));
    w<QPushButton>("btSendParam")->click();
    EXPECT_TRUE(m_msg.saw(QStringLiteral("Укажите название устройства")));
    EXPECT_TRUE(m_frame->descChanged());
    EXPECT_EQ(stored(2).name, QStringLiteral("Проходная"));
    w<QPushButton>("btCancelChange")->click();
    EXPECT_EQ(name->text(), QStringLiteral("Проходная"));
    EXPECT_FALSE(m_frame->descChanged());

    // Changed parameters without the driver: said so, and only the description is saved.
    selectName(QStringLiteral("Проходная"));
    // Parameters and description both changed with no driver. The message says nothing was sent,
    // and the parameters stay at the stored 15 in both the row and the field.
    w<QSpinBox>("seTimeOpen")->setValue(40);
    w<QToolButton>("sbReader2")->click();
    w<QPushButton>("btSendParam")->click();
    EXPECT_TRUE(m_msg.saw(QStringLiteral("Нет соединения с драйвером системы\r\nХарактеристики не "
                                         "переданы")));
    EXPECT_EQ(stored(2).tOpen.toInt(), 15);
    EXPECT_EQ(stored(2).reader, 123); // right to left
    EXPECT_EQ(w<QSpinBox>("seTimeOpen")->value(), 15);
}

TEST_F(ConfigArea, DroppedLinkLeavesTheStoredParametersAndTheAreaHoldsMeanwhile)
{
    startDriver();
    configure();
    // The driver's replies are delayed by 1500, so the send below is still waiting when the timer
    // fires at 300.
    ASSERT_EQ(control({QStringLiteral("delay"), QStringLiteral("1500")}), 0);
    open();
    selectName(QStringLiteral("Помещение с замком N 1"));
    w<QSpinBox>("seTimeOpen")->setValue(30);
    w<QRadioButton>("rbImpuls")->click();
    auto* name = w<QLineEdit>("edName");
    name->selectAll();
    type(name, QStringLiteral("Кабинет"));
    bool closable = true;
    QStringList duringWait;
    // The timer runs inside the event loop that the send click waits in, so these calls happen in
    // the middle of the command.
    QTimer::singleShot(300, [&] {
        // A second command and closing the area are held while the driver works.
        m_msg.clear();
        m_frame->MakeAutoConfig();
        m_frame->AntiPassBtnClick();
        closable = m_frame->FrameCanClose();
        duringWait = m_msg.texts();
        m_msg.clear();
        // Dropping the link makes the waiting command fail.
        EXPECT_EQ(control({QStringLiteral("drop")}), 0);
    });
    w<QPushButton>("btSendParam")->click();
    EXPECT_FALSE(closable);
    ASSERT_FALSE(duringWait.isEmpty());
    for (const QString& t : duringWait)
        EXPECT_EQ(t, DriverGateway::busyText());
    // The failure is reported with the driver error text for code 22.
    EXPECT_TRUE(m_msg.saw(DriverErrorText(22))) << m_msg.texts().join('\n').toStdString();
    const DeviceRow row = stored(1);
    EXPECT_EQ(row.tOpen.toInt(), 15);
    EXPECT_EQ(row.impulsStat.toInt(), 0);
    EXPECT_EQ(row.name, QStringLiteral("Кабинет")); // the description alone
    EXPECT_EQ(row.nameOut.toString(), QStringLiteral("1"));
    // The area shows the stored values again and can close once the command has ended.
    EXPECT_EQ(w<QSpinBox>("seTimeOpen")->value(), 15);
    EXPECT_TRUE(m_frame->FrameCanClose());
}

TEST_F(ConfigArea, LeavingAChangedRowAsksAndOnlyAnAbsentDeviceIsDeleted)
{
    // Both devices have type 151; the checks below show that "Склад" is the one the area treats as
    // absent.
    insertDevice(QStringLiteral("9"), QStringLiteral("Склад"), 151, true);
    insertDevice(QStringLiteral("1"), QStringLiteral("Дверь"), 151, false);
    open();
    selectName(QStringLiteral("Дверь"));
    // Without a mouse: Enter on the list goes to the name, Enter in a field to the next one.
    m_frame->activateWindow();
    grid()->setFocus();
    // Return on the list moves focus to the name field, and Return there moves to the next field,
    // which for a lock is the unblock time.
    QTest::keyClick(grid(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w<QLineEdit>("edName"));
    QTest::keyClick(w<QLineEdit>("edName"), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w<QSpinBox>("seTimeUnblock")); // a lock's
    // A present device cannot be deleted, and its properties stay editable.
    EXPECT_FALSE(w<QPushButton>("btDelDev")->isEnabled());
    EXPECT_TRUE(w<QWidget>("gbProperties")->isEnabled());
    // The name is now changed, so moving to another row asks whether to save.
    type(w<QLineEdit>("edName"), QStringLiteral(" 2"));

    // No drops the edit, so the stored name stays "Дверь" while the selection moves on.
    m_msg.answer(IMessageService::Answer::No);
    selectName(QStringLiteral("Склад"));
    EXPECT_TRUE(m_msg.saw(QStringLiteral("Измененные параметры не сохранены\r\nСохранить ?")));
    EXPECT_EQ(stored(1).name, QStringLiteral("Дверь"));
    EXPECT_FALSE(w<QWidget>("gbProperties")->isEnabled()); // absent: read-only
    EXPECT_TRUE(w<QPushButton>("btDelDev")->isEnabled());

    selectName(QStringLiteral("Дверь"));
    type(w<QLineEdit>("edName"), QStringLiteral(" 2"));
    // Yes saves the edit, and the selection still moves to the next row.
    m_msg.answer(IMessageService::Answer::Yes);
    selectName(QStringLiteral("Склад"));
    EXPECT_EQ(stored(1).name, QStringLiteral("Дверь 2"));
    EXPECT_EQ(m_frame->currentDeviceId(), deviceOfCode(9));

    m_msg.clear();
    m_msg.answer(IMessageService::Answer::Yes);
    // Deletion is confirmed using the device's name. The row then leaves the list, and its code no
    // longer finds a device.
    w<QPushButton>("btDelDev")->click();
    EXPECT_TRUE(m_msg.saw(QStringLiteral("Устройство \"Склад\" будет удалено из БД")));
    EXPECT_EQ(column(0), QStringList{QStringLiteral("Дверь 2")});
    EXPECT_EQ(deviceOfCode(9), 0);
}

// A row whose save is refused keeps the operator on it with his edits, however he tries to
// leave it; "Нет" drops them, and no row asks again unless it is changed.
TEST_F(ConfigArea, RowWhoseSaveIsRefusedKeepsTheOperatorOnIt)
{
    insertDevice(QStringLiteral("1"), QStringLiteral("Дверь"), 151, false);
    insertDevice(QStringLiteral("9"), QStringLiteral("Склад"), 151, false);
    insertDevice(QStringLiteral("5"), QStringLiteral("Холл"), 151, false);
    open();
    selectName(QStringLiteral("Дверь"));
    // Captured before editing, so each way of leaving can be checked to come back to this row.
    const int door = m_frame->currentDeviceId();
    const int doorRow = column(0).indexOf(QStringLiteral("Дверь"));
    const int storeRow = column(0).indexOf(QStringLiteral("Склад"));
    auto* name = w<QLineEdit>("edName");
    name->selectAll();
    // Backspace over the selected text empties the name.
    QTest::keyClick(name, Qt::Key_Backspace); // an empty name cannot be saved
    ASSERT_TRUE(m_frame->descChanged());
    // This is the stored sort order; a title click that gets refused must not change it.
    const QString order = m_settings->sortDev();

    // There are five ways to leave: moving the current index, a mouse click on another row's cell,
    // a click on a column title, and the area's leave and close checks.
    const std::vector<std::pair<const char*, std::function<void()>>> ways{
        {"keys", [&] { grid()->setCurrentIndex(grid()->model()->index(storeRow, 0)); }},
        {"mouse",
         [&] {
             const QRect cell = grid()->visualRect(grid()->model()->index(storeRow, 0));
             QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, cell.center());
         }},
        {"title", [&] { grid()->horizontalHeader()->sectionClicked(1); }},
        {"leaving the area", [&] { EXPECT_FALSE(m_frame->FrameCanLeave()); }},
        {"closing the area", [&] { EXPECT_FALSE(m_frame->FrameCanClose()); }},
    };
    for (const auto& [way, leave] : ways) {
        SCOPED_TRACE(way);
        m_msg.clear();
        // Yes asks to save and the empty name is refused. Each way must then leave the operator on
        // the same row, with the same selection and edits.
        m_msg.answer(IMessageService::Answer::Yes);
        leave();
        settle(10);
        EXPECT_EQ(m_msg.texts(), (QStringList{QStringLiteral("Измененные параметры не "
                                                             "сохранены\r\nСохранить ?"),
                                              QStringLiteral("Укажите название устройства")}));
        EXPECT_EQ(m_frame->currentDeviceId(), door);
        EXPECT_EQ(grid()->currentIndex().row(), doorRow);
        const QModelIndexList selected = grid()->selectionModel()->selectedRows();
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(selected.first().row(), doorRow);
        EXPECT_TRUE(name->text().isEmpty());
        EXPECT_TRUE(m_frame->descChanged());
        EXPECT_TRUE(w<QPushButton>("btSendParam")->isEnabled());
        EXPECT_EQ(m_settings->sortDev(), order);
        EXPECT_EQ(stored(1).name, QStringLiteral("Дверь"));
    }

    // "Нет" drops the edits and moves on; the rows after it are untouched and ask nothing.
    m_msg.clear();
    // No discards the edits and moves on. Later visits ask nothing since no row is changed, so
    // only one question appears.
    m_msg.answer(IMessageService::Answer::No);
    selectName(QStringLiteral("Склад"));
    EXPECT_EQ(m_frame->currentDeviceId(), deviceOfCode(9));
    EXPECT_FALSE(m_frame->descChanged());
    EXPECT_FALSE(m_frame->paramsChanged());
    EXPECT_EQ(name->text(), QStringLiteral("Склад"));
    selectName(QStringLiteral("Холл"));
    selectName(QStringLiteral("Дверь"));
    EXPECT_EQ(m_msg.texts(),
              QStringList{QStringLiteral("Измененные параметры не сохранены\r\nСохранить ?")});
    EXPECT_EQ(stored(1).name, QStringLiteral("Дверь"));
    EXPECT_TRUE(m_frame->FrameCanLeave());
}

// The list's columns and the commands beside it keep their widths whichever device is
// selected: a lock and a turnstile show different panels and switch pictures.
TEST_F(ConfigArea, ColumnsStayPutFromRowToRow)
{
    // One lock type and one turnstile type, which show different panels.
    insertDevice(QStringLiteral("1"), QStringLiteral("Дверь"), 151, false);
    insertDevice(QStringLiteral("2"), QStringLiteral("Проходная"), 153, false);
    open();
    m_frame->resize(1150, 690);
    // Measures the grid width, the right panel width and every column's width, after letting
    // layout settle.
    const auto widths = [&] {
        settle(10);
        QList<int> out{grid()->width(), w<QWidget>("paRight")->width()};
        for (int c = 0; c < grid()->model()->columnCount(); ++c)
            out << grid()->horizontalHeader()->sectionSize(c);
        return out;
    };
    selectName(QStringLiteral("Проходная"));
    const QList<int> turnstile = widths();
    selectName(QStringLiteral("Дверь"));
    EXPECT_TRUE(w<QWidget>("paZamok")->isVisibleTo(m_frame));
    // Switching to the lock and back must not move any of these widths.
    EXPECT_EQ(widths(), turnstile);
    selectName(QStringLiteral("Проходная"));
    EXPECT_EQ(widths(), turnstile);
}

TEST_F(ConfigArea, OrderFollowsTitlesKeysAndTheDialog)
{
    // Codes 10, 3 and 2 sort as the numbers 2, 3, 10, not as text, where "10" would come before
    // "2".
    insertDevice(QStringLiteral("10"), QStringLiteral("А"), 181, false);
    insertDevice(QStringLiteral("3"), QStringLiteral("В"), 151, false);
    insertDevice(QStringLiteral("2"), QStringLiteral("Б"), 153, false);
    open();
    EXPECT_EQ(column(0), (QStringList{"А", "Б", "В"}));
    // Clicking the number title sorts by that column and stores its order key in the settings.
    grid()->horizontalHeader()->sectionClicked(1);       // "Номер"
    EXPECT_EQ(column(1), (QStringList{"2", "3", "10"})); // as numbers
    EXPECT_EQ(m_settings->sortDev(), QStringLiteral("d.CODEInt"));
    grid()->setFocus();
    // Ctrl+3 sorts by the third column, the type, and stores its key.
    QTest::keyClick(grid(), Qt::Key_3, Qt::ControlModifier); // by type
    EXPECT_EQ(m_settings->sortDev(), QStringLiteral("NAMETYPE"));
    EXPECT_EQ(column(2), (QStringList{"KV-10", "KV-20", "KV-50"}));
    grid()->horizontalHeader()->sectionClicked(3); // the other columns do not sort
    EXPECT_EQ(m_settings->sortDev(), QStringLiteral("NAMETYPE"));

    // The dialog: the stored keys first and checked; Space checks, Ctrl+arrows move.
    TfmSortDev dialog(QStringLiteral("NAMETYPE,d.NAME"));
    auto* keys = dialog.findChild<QListWidget*>(QStringLiteral("lbSortKeys"));
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->item(0)->text(), QStringLiteral("По типу"));
    EXPECT_EQ(dialog.order(), QStringLiteral("NAMETYPE,d.NAME"));
    // Row 2 holds the number key; once it is checked and moved up twice, it becomes the first key.
    keys->setCurrentRow(2);
    keys->item(2)->setCheckState(Qt::Checked);
    QTest::keyClick(keys, Qt::Key_Up, Qt::ControlModifier);
    QTest::keyClick(keys, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(dialog.order(), QStringLiteral("d.CODEInt,NAMETYPE,d.NAME"));
    // An empty order gives an empty order back.
    EXPECT_EQ(TfmSortDev(QString()).order(), QString());

    // Ctrl+S opens the dialog modally, and the callback edits and applies it.
    ModalDriver modal;
    modal.then([](QWidget* d) {
        auto* list = d->findChild<QListWidget*>(QStringLiteral("lbSortKeys"));
        list->item(0)->setCheckState(Qt::Unchecked); // type off
        list->item(1)->setCheckState(Qt::Checked);   // name on
        d->findChild<QPushButton*>(QStringLiteral("btApply"))->click();
    });
    grid()->setFocus();
    QTest::keyClick(grid(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(modal.handled(), 1);
    // Only the name key is left, so the list goes back to name order.
    EXPECT_EQ(m_settings->sortDev(), QStringLiteral("d.NAME"));
    EXPECT_EQ(column(0), (QStringList{"А", "Б", "В"}));
}

TEST_F(ConfigArea, MainMenuItemRunsTheAreaCommandAndWaitsForTheDriver)
{
    startDriver();
    configure();
    // All subsystem rights are granted, so the main window offers the menu item.
    m_state.SubsystemRights.fill(true);
    m_window = std::make_unique<TfrmMain>(*m_ctx);
    m_window->ConnectOrNot(true);
    // The area is opened by its name through the main window, which holds it.
    auto* frame = qobject_cast<TfrConfigWin*>(m_window->ShowFrame(QStringLiteral("frConfigWin")));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->tag(), 2);
    QAction* item = m_window->menuAction(QStringLiteral("miAutoConfig"));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isEnabled());

    // No declines the confirmation, so no configuration runs.
    m_msg.answer(IMessageService::Answer::No);
    item->trigger();
    EXPECT_TRUE(
        m_msg.saw(QStringLiteral("Вы действительно хотите произвести конфигурацию системы ?")));

    // While the driver works the item, the button and closing the area are held.
    ASSERT_EQ(control({QStringLiteral("delay"), QStringLiteral("800")}), 0);
    // A delay of 800 with a timer at 200 puts these actions inside the wait of the command started
    // below.
    m_msg.clear();
    QStringList duringWait;
    bool closed = true;
    QTimer::singleShot(200, [&] {
        item->trigger();
        frame->findChild<QPushButton*>(QStringLiteral("btAutoConfig"))->click(); // disabled
        // close() returns false while the command is running.
        closed = m_window->close();
        duringWait = m_msg.texts();
    });
    m_msg.answer(IMessageService::Answer::Yes);
    frame->btAutoConfigClick();
    EXPECT_FALSE(closed);
    EXPECT_TRUE(duringWait.contains(DriverGateway::busyText()))
        << duringWait.join('\n').toStdString();
    // After the command, the list holds five devices and the button is enabled again.
    EXPECT_EQ(frame->findChild<QTableView*>(QStringLiteral("dgDevices"))->model()->rowCount(), 5);
    EXPECT_TRUE(frame->findChild<QPushButton*>(QStringLiteral("btAutoConfig"))->isEnabled());

    // Another area in front takes the item away.
    frame->FrameDeactivate();
    // Deactivating the area disables the menu item.
    EXPECT_FALSE(item->isEnabled());
}
