/*
 * Tests the access-rights dialogs by finding their widgets by object name. The RightsTest fixture
 * supplies devices, people, grants, passes and loaded records, and m_msg records each message
 * shown. accs and zoneOf read the stored right, and accs gives -1 where there is none. Modal
 * dialogs opened inside a call are answered by ModalDriver, which runs the actions queued with
 * then in order, one for each modal that appears. Each test checks the rows written and the
 * messages shown.
 */
#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "access/ui/frmaccess.h"
#include "access/ui/frmaudit.h"
#include "access/ui/frmcopyaccess.h"
#include "access/ui/frmcopydevice.h"
#include "access/ui/frmgetaccs.h"
#include "access/ui/frmgroupaccs.h"
#include "access/ui/markedlist.h"
#include "database/sqlexec.h"
#include "rights_fixture.h"
#include "staff/accessrights.h"
#include "support/modaldriver.h"

// The rights dialogs driven by object name, with the scripted message service answering.
namespace {

// EXPECT_NE records a missing widget together with its name and lets the test go on.
template <class T> T* child(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QLatin1String(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// Marks the rows of a marked list whose second column is one of the names, in that order.
void mark(QWidget* dialog, const char* list, const QStringList& names)
{
    // For each name in turn, every row is scanned and Space is pressed on the matching row. Space
    // toggles the mark, so markedIds follows the order of the names and marking a name twice would
    // unmark it.
    auto* ml = child<MarkedList>(dialog, list);
    for (const QString& n : names)
        for (int r = 0; r < ml->rowCount(); ++r)
            if (ml->grid()->item(r, 0)->text() == n || ml->grid()->item(r, 1)->text() == n) {
                ml->grid()->setCurrentCell(r, 0);
                QTest::keyClick(ml->grid(), Qt::Key_Space);
            }
}

// Builds the action that answers a follow-up question: it clicks the radio button when one is
// named, then the given button.
ModalDriver::Action answer(const char* choice, const char* button)
{
    return [=](QWidget* d) {
        if (choice)
            child<QRadioButton>(d, choice)->click();
        child<QPushButton>(d, button)->click();
    };
}

} // namespace

TEST_F(RightsTest, AccessDialogWritesTheCheckList)
{
    const int a = device(1, QStringLiteral("Вход")), b = device(2, QStringLiteral("Склад"));
    const int id = person(QStringLiteral("Петров"));
    grant(a, id, 0);
    TfrmAccess dialog(m_db);
    // prepare refuses person id 0, which is an unsaved person, and shows a message instead of
    // opening.
    EXPECT_FALSE(dialog.prepare(0));
    EXPECT_TRUE(m_msg.saw(QStringLiteral("Сначала сохраните информацию о сотруднике")));
    ASSERT_TRUE(dialog.prepare(id));
    auto* list = child<QListWidget>(&dialog, "clbDevices");
    ASSERT_EQ(list->count(), 2);
    // Only device a had a right, so it is the only item checked.
    EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked);
    child<QPushButton>(&dialog, "btCheckAll")->click();
    child<QPushButton>(&dialog, "btOK")->click();
    EXPECT_TRUE(dialog.changed());
    // Checking everything and pressing OK gives device b a right with ACCS 0.
    EXPECT_EQ(accs(b, id), 0);

    // Unchanged: nothing changed, and the never-loaded pass is not called loaded.
    const int card = pass(id, 5);
    ASSERT_TRUE(dialog.prepare(id));
    child<QPushButton>(&dialog, "btOK")->click();
    EXPECT_FALSE(dialog.changed());
    // An OK with nothing changed reports no change and leaves the pass not valid.
    EXPECT_FALSE(valid(card));
}

TEST_F(RightsTest, CategoryDialogOffersGuardAtLocksAndChangesAllRooms)
{
    const int lock = device(1, QStringLiteral("Дверь"), Lock);
    const int gate = device(2, QStringLiteral("Турникет"), Turnstile);
    const int id = person(QStringLiteral("Петров"));
    grant(lock, id, 0);
    grant(gate, id, 0);
    TfrmGetAccs dialog(m_db);
    // For the turnstile only two categories are offered, and OK stays disabled until one is
    // chosen.
    ASSERT_TRUE(dialog.prepare(gate, QStringLiteral("Для всех помещений")));
    EXPECT_EQ(child<QListWidget>(&dialog, "lbCategories")->count(), 2);
    EXPECT_FALSE(child<QPushButton>(&dialog, "btOK")->isEnabled());

    ModalDriver driver;
    driver.then([](QWidget* d) {
        auto* list = child<QListWidget>(d, "lbCategories");
        ASSERT_EQ(list->count(), 3);
        // At the lock a third category is offered, and row 2 holds "Охрана".
        list->setCurrentRow(2); // "Охрана"
        EXPECT_EQ(list->currentItem()->text(), QStringLiteral("Охрана"));
        child<QCheckBox>(d, "cbAll")->setChecked(true);
        EXPECT_EQ(child<QCheckBox>(d, "cbAll")->text(), QStringLiteral("Для всех помещений"));
        child<QPushButton>(d, "btOK")->click();
    });
    // With "all rooms" checked and Охрана chosen at the lock, the lock's right becomes 2 while the
    // turnstile keeps 0.
    EXPECT_TRUE(dialog.changeForStaff(lock, id));
    EXPECT_EQ(accs(lock, id), 2);
    EXPECT_EQ(accs(gate, id), 0);
}

// The list taking the focus puts its cursor on the first category; that is no choice: OK waits
// for a click. The title is shown whole.
TEST_F(RightsTest, CategoryIsChosenOnlyByTheOperator)
{
    const int gate = device(2, QStringLiteral("Турникет"), Turnstile);
    const int id = person(QStringLiteral("Петров"));
    grant(gate, id, 1);
    TfrmGetAccs dialog(m_db);
    QFont bold = QApplication::font();
    bold.setBold(true);
    // The dialog must be at least as wide as its title drawn in bold, plus 100 pixels.
    EXPECT_GE(dialog.width(), QFontMetrics(bold).horizontalAdvance(dialog.windowTitle()) + 100);

    bool okAfterFocus = true, okAfterClick = false;
    ModalDriver driver;
    driver.then([&](QWidget* d) {
        auto* list = child<QListWidget>(d, "lbCategories");
        // The FocusIn event is sent directly with a Tab reason, the way keyboard focus arrives,
        // and it must not enable OK.
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QCoreApplication::sendEvent(list, &in);
        okAfterFocus = child<QPushButton>(d, "btOK")->isEnabled();
        const QRect allowed = list->visualItemRect(list->item(0));
        // A real click on the first category enables OK, and saving changes the right from 1 to 0.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, allowed.center());
        okAfterClick = child<QPushButton>(d, "btOK")->isEnabled();
        child<QPushButton>(d, "btOK")->click();
    });
    EXPECT_TRUE(dialog.changeForStaff(gate, id));
    EXPECT_FALSE(okAfterFocus);
    EXPECT_TRUE(okAfterClick);
    EXPECT_EQ(accs(gate, id), 0);
}

// The copy dialogs show names on one line, in columns as wide as they are.
TEST_F(RightsTest, CopyDialogShowsNamesWhole)
{
    const int door = device(1, QStringLiteral("Дверь"));
    const int source = person(QStringLiteral("Образцов"));
    grant(door, source, 0);
    person(QStringLiteral("Константинопольский-Преображенский"));
    TfrmCopyAccess dialog(m_db);
    ASSERT_TRUE(dialog.prepare(source));
    dialog.show();
    QCoreApplication::processEvents();
    auto* grid = child<MarkedList>(&dialog, "mlStaff")->grid();
    EXPECT_FALSE(grid->wordWrap());
    const QFontMetrics cells(grid->font()), titles(grid->horizontalHeader()->font());
    // Every column except the last must be at least as wide as its header text and as each of its
    // cell texts.
    for (int c = 0; c + 1 < grid->columnCount(); ++c) {
        EXPECT_GE(grid->horizontalHeader()->sectionSize(c),
                  titles.horizontalAdvance(grid->horizontalHeaderItem(c)->text()));
        for (int r = 0; r < grid->rowCount(); ++r)
            EXPECT_GE(grid->horizontalHeader()->sectionSize(c),
                      cells.horizontalAdvance(grid->item(r, c)->text()));
    }
}

TEST_F(RightsTest, GroupDialogGrantsTheMarkedAndKeepsTheRest)
{
    const int door = device(1, QStringLiteral("Дверь"));
    QList<int> had;
    for (int i = 0; i < 3; ++i) {
        had << person(QStringLiteral("Был%1").arg(i));
        // grant takes the device, the person, ACCS and then the zone; these three start with ACCS
        // 2 in zone 1.
        grant(door, had.last(), 2, 1);
    }
    const int a = person(QStringLiteral("Новиков")), b = person(QStringLiteral("Орлов"));
    person(QStringLiteral("Пропущенный"));
    TfrmGroupAccs dialog(m_db);
    ASSERT_TRUE(dialog.prepare(door));
    auto* ml = child<MarkedList>(&dialog, "mlStaff");
    // Only people without a right at the door are listed, which here means three of them, and OK
    // waits until at least one is marked.
    EXPECT_EQ(ml->rowCount(), 3);
    EXPECT_FALSE(child<QPushButton>(&dialog, "btOK")->isEnabled());
    mark(&dialog, "mlStaff", {QStringLiteral("Орлов"), QStringLiteral("Новиков")});
    EXPECT_EQ(ml->counter()->text(), QStringLiteral("Выделено записей : 2"));
    EXPECT_EQ(ml->markedIds(), (QList<int>{b, a}));
    child<QPushButton>(&dialog, "btOK")->click();
    // granted counts only the new rights: the people who already had one keep ACCS 2, and the
    // newly marked get 0.
    EXPECT_EQ(dialog.granted(), 2);
    for (int id : had)
        EXPECT_EQ(accs(door, id), 2);
    EXPECT_EQ(accs(door, a), 0);

    // Everybody has a right: told so, nothing opens.
    Sql::exec(m_db,
              QStringLiteral("INSERT INTO STAFF_LIST (DEVICE, STAFF, ACCS, ZONENO) SELECT "
                             "?, STAFF_ID, 0, 0 FROM STAFF WHERE STAFF_ID NOT IN (SELECT "
                             "STAFF FROM STAFF_LIST WHERE DEVICE = ?)"),
              {door, door});
    EXPECT_EQ(dialog.grantFor(door), 0);
    EXPECT_TRUE(m_msg.saw(QStringLiteral("Всем сотрудникам определен доступ в это устройстве.")));
}

// "Дополнить" adds what the target lacked and leaves his own rights as they were; "Пропустить"
// leaves a target alone; "Отмена" writes nothing.
TEST_F(RightsTest, PersonCopyAddsOnlyMissingRights)
{
    const int a = device(1, QStringLiteral("А")), b = device(2, QStringLiteral("Б"));
    const int c = device(3, QStringLiteral("В"));
    const int source = person(QStringLiteral("Источник"));
    grant(a, source, 0, 2);
    grant(b, source, 2, 3);
    const int fresh = person(QStringLiteral("Новый"));
    const int owner = person(QStringLiteral("Владелец"));
    grant(b, owner, 1, 5);
    grant(c, owner, 0, 0);
    const int skipped = person(QStringLiteral("Пропущенный"));
    grant(c, skipped, 0, 0);

    TfrmCopyAccess dialog(m_db);
    {
        ModalDriver driver;
        driver.then([](QWidget* d) {
            mark(d, "mlStaff", {QStringLiteral("Новый")});
            mark(d, "mlStaff", {QStringLiteral("Владелец")});
            child<QPushButton>(d, "btOK")->click();
        });
        driver.then(answer(nullptr, "btCancel"));
        EXPECT_FALSE(dialog.copyFrom(source));
        EXPECT_EQ(accs(a, fresh), -1);
    }
    // Second run queues three actions in order: the selection, the question about Владелец
    // answered "Дополнить", and the question about Пропущенный answered with Skip.
    ModalDriver driver;
    driver.then([](QWidget* d) {
        EXPECT_TRUE(child<QCheckBox>(d, "cbCopyZones")->isChecked());
        mark(d, "mlStaff",
             {QStringLiteral("Новый"), QStringLiteral("Владелец"), QStringLiteral("Пропущенный")});
        child<QPushButton>(d, "btOK")->click();
    });
    driver.then([](QWidget* d) {
        EXPECT_TRUE(child<QLabel>(d, "lbText")->text().contains(QStringLiteral("Владелец")));
        // OK on the question stays disabled until one of the choices is picked.
        EXPECT_FALSE(child<QPushButton>(d, "btOK")->isEnabled());
        child<QRadioButton>(d, "rbAdd")->click();
        child<QPushButton>(d, "btOK")->click();
    });
    driver.then([](QWidget* d) {
        // No choice carried over from the last question.
        EXPECT_FALSE(child<QRadioButton>(d, "rbAdd")->isChecked());
        child<QPushButton>(d, "btSkip")->click();
    });
    EXPECT_TRUE(dialog.copyFrom(source));
    EXPECT_EQ(accs(a, fresh), 0);
    // cbCopyZones is checked by default, so the source's zone 2 is copied along with the right.
    EXPECT_EQ(zoneOf(a, fresh), 2);
    EXPECT_EQ(accs(b, fresh), 2);
    // The owner kept his own right at Б, got А, kept В.
    EXPECT_EQ(accs(b, owner), 1);
    EXPECT_EQ(zoneOf(b, owner), 5);
    EXPECT_EQ(accs(a, owner), 0);
    EXPECT_EQ(accs(c, owner), 0);
    EXPECT_EQ(accs(a, skipped), -1);
}

// A controller's rights copied to a lock, a turnstile, a rotor and both wickets: guard becomes
// allowed at passage devices, denied stays denied, schedules only where the target has them,
// and no message.
TEST_F(RightsTest, DeviceCopyMapsTypesTwoToFiveAsPassages)
{
    // The source lock holds three rights: allowed in zone 3, denied in zone 4, and guard in zone
    // 3.
    const int source = device(1, QStringLiteral("Источник"), Lock);
    const int p0 = person(QStringLiteral("Разрешенный")),
              p1 = person(QStringLiteral("Запрещенный"));
    const int p2 = person(QStringLiteral("Охранник"));
    grant(source, p0, 0, 3);
    grant(source, p1, 1, 4);
    grant(source, p2, 2, 3);
    struct Case
    {
        int type;
        int guard;
    };
    // Guard stays 2 only at the lock target; at the turnstile, the rotor and both wickets it
    // becomes 0.
    const QList<Case> cases{{Lock, 2}, {Turnstile, 0}, {Rotor, 0}, {Wicket, 0}, {Wicket2, 0}};
    QList<int> targets;
    for (int i = 0; i < cases.size(); ++i) {
        targets << device(10 + i, QStringLiteral("Цель %1").arg(i), cases[i].type);
        // Each target has zone 3 but no zone 4, which is why the denied person's schedule becomes
        // 0 there.
        zone(targets.last(), 3);
    }
    // The device is marked absent, so it is listed but left out once cbOnlyPresent is checked,
    // leaving 6 rows and 5 marked.
    const int gone = device(30, QStringLiteral("Отсутствует"), Rotor);
    Sql::exec(m_db, QStringLiteral("UPDATE DEVICES SET ABSENT = ? WHERE DEVICE_ID = ?"),
              {true, gone});
    const int card = pass(p2, 77);
    // The guard's pass is set valid here so the last check shows that the copy leaves it not
    // valid.
    Sql::exec(m_db, QStringLiteral("UPDATE CARDS SET VALID = ? WHERE CARD_ID = ?"), {true, card});

    TfrmCopyDevice dialog(m_db);
    ASSERT_TRUE(dialog.prepare(source));
    auto* ml = child<MarkedList>(&dialog, "mlDevices");
    EXPECT_EQ(ml->rowCount(), 6);
    child<QCheckBox>(&dialog, "cbOnlyPresent")->setChecked(true);
    child<QPushButton>(&dialog, "btMarkAll")->click();
    EXPECT_EQ(ml->counter()->text(), QStringLiteral("выделено устройств : 5 "));
    child<QPushButton>(&dialog, "btOK")->click();
    EXPECT_TRUE(dialog.copied());
    EXPECT_TRUE(m_msg.shown().isEmpty()) << m_msg.texts().join('\n').toStdString();
    for (int i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(accs(targets[i], p0), 0) << i;
        EXPECT_EQ(accs(targets[i], p1), 1) << i;
        EXPECT_EQ(accs(targets[i], p2), cases[i].guard) << i;
        EXPECT_EQ(zoneOf(targets[i], p0), 3) << i;
        EXPECT_EQ(zoneOf(targets[i], p1), 0) << i; // no schedule 4 there
    }
    EXPECT_EQ(accs(gone, p0), -1);
    EXPECT_FALSE(valid(card));
}

// "Заменить" at a controller: a person the source lacks loses his right, or keeps it as
// denied while his pass is loaded there.
TEST_F(RightsTest, DeviceCopyReplaceKeepsLoadedPassesDenied)
{
    const int source = device(1, QStringLiteral("Источник"), Turnstile);
    const int target = device(2, QStringLiteral("Цель"), Turnstile);
    const int keep = person(QStringLiteral("Источников"));
    grant(source, keep, 0);
    const int loadedOne = person(QStringLiteral("Загруженный"));
    const int plain = person(QStringLiteral("Простой"));
    grant(target, loadedOne, 0);
    grant(target, plain, 0);
    grant(target, keep, 1);
    // Records loadedOne's pass as loaded at the target, which is what keeps his right under
    // "Заменить".
    loaded(target, pass(loadedOne, 1), 0);

    TfrmCopyDevice dialog(m_db);
    ModalDriver driver;
    driver.then([](QWidget* d) {
        mark(d, "mlDevices", {QStringLiteral("Цель")});
        child<QPushButton>(d, "btOK")->click();
    });
    driver.then(answer("rbReplace", "btOK"));
    EXPECT_TRUE(dialog.copyFrom(source));
    // keep takes the source's 0 in place of his own 1, loadedOne stays as denied 1, and plain
    // loses his right.
    EXPECT_EQ(accs(target, keep), 0);
    EXPECT_EQ(accs(target, loadedOne), 1);
    EXPECT_EQ(accs(target, plain), -1);
}

TEST_F(RightsTest, AuditDialogListsTheChanges)
{
    const int door = device(1, QStringLiteral("Дверь"));
    const int id = person(QStringLiteral("Петров"), QStringLiteral("Иван"));
    // pass number 12 in series 3, which the audit shows as "3/12".
    pass(id, 12, 3);
    AccessRights(m_db).setRight(door, id, 0, 0);
    TfrmAudit dialog(m_db);
    // load takes a date range; today covers both records, and a range starting tomorrow returns
    // none.
    dialog.load(QDate::currentDate(), QDate::currentDate());
    // Row 0 is the pass issue and row 1 the right; the cells are read by fixed column index.
    ASSERT_EQ(dialog.rowCount(), 2);
    auto* grid = child<QTableWidget>(&dialog, "dgAudit");
    EXPECT_EQ(grid->item(0, 2)->text(), QStringLiteral("Тестов"));
    EXPECT_EQ(grid->item(0, 3)->text(), QStringLiteral("Выдача пропуска"));
    EXPECT_EQ(grid->item(0, 4)->text(), QStringLiteral("Петров Иван"));
    EXPECT_TRUE(grid->item(0, 8)->text().startsWith(QStringLiteral("3/12 01.01.2026")));
    EXPECT_EQ(grid->item(1, 3)->text(), QStringLiteral("Предоставление права"));
    EXPECT_EQ(grid->item(1, 5)->text(), QStringLiteral("Дверь"));
    EXPECT_EQ(grid->item(1, 8)->text(), QStringLiteral("Разрешен"));
    dialog.load(QDate::currentDate().addDays(1), QDate::currentDate().addDays(2));
    EXPECT_EQ(dialog.rowCount(), 0);
}

// The four selection dialogs share their button row: Tab runs through it to OK (the default)
// and "Отмена", which rejects.
TEST_F(RightsTest, SelectionDialogsShareTheirButtonRow)
{
    TfrmAccess access(m_db);
    TfrmGroupAccs group(m_db);
    TfrmCopyAccess copyStaff(m_db);
    TfrmCopyDevice copyDevice(m_db);
    struct Case
    {
        QDialog* dialog;
        const char* mark;
        const char* afterClear; // the next stop after "clear all"
    };
    for (const Case& c :
         {Case{&access, "btCheckAll", "btOK"}, Case{&group, "btMarkAll", "btOK"},
          Case{&copyStaff, "btMarkAll", "cbCopyZones"}, Case{&copyDevice, "btMarkAll", "btOK"}}) {
        QDialog* d = c.dialog;
        auto* mark = d->findChild<QPushButton*>(QString::fromLatin1(c.mark));
        ASSERT_NE(mark, nullptr) << c.mark;
        // Skips widgets with NoFocus, so this finds the next stop that Tab would actually reach.
        QWidget* clear = mark->nextInFocusChain();
        while (clear && clear->focusPolicy() == Qt::NoFocus)
            clear = clear->nextInFocusChain();
        ASSERT_NE(clear, nullptr);
        QWidget* next = clear->nextInFocusChain();
        while (next && next->focusPolicy() == Qt::NoFocus)
            next = next->nextInFocusChain();
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->objectName(), QString::fromLatin1(c.afterClear)) << c.mark;
        auto* ok = d->findChild<QPushButton*>(QStringLiteral("btOK"));
        auto* cancel = d->findChild<QPushButton*>(QStringLiteral("btCancel"));
        EXPECT_TRUE(ok->isDefault());
        QWidget* afterOk = ok->nextInFocusChain();
        while (afterOk && afterOk->focusPolicy() == Qt::NoFocus)
            afterOk = afterOk->nextInFocusChain();
        EXPECT_EQ(afterOk, cancel) << c.mark;
        // The dialog is shown first so that isVisible being false proves Cancel hid it with a
        // rejection.
        d->show();
        cancel->click();
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(d->result(), QDialog::Rejected);
    }
}
