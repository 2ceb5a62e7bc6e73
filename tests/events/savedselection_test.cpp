/*
 * Tests the store of named filter texts kept per operator and kind, and the journal filter builder
 * that saves, lists, reopens and deletes them. The bare fixture checks that the store adds its
 * table on first opening, then keys texts by operator, kind and name, replacing on the same name.
 * SavedSelectionArea seeds three events, opens the journal as a given operator with today pinned,
 * and drives the builder through ModalDriver. The builder is the first modal answered, and the
 * dialogs it opens, such as the selection list, are answered by the queued actions in order. A
 * reopened text is parsed back into condition rows when it can be; otherwise it is applied as text
 * only. A text that fails to apply is refused with a message.
 */
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <gtest/gtest.h>

#include "app/appcontext.h"
#include "app/appsettings.h"
#include "app/dmscd77.h"
#include "app/startupstate.h"
#include "database/dbengine.h"
#include "database/sqldialect.h"
#include "database/sqlexec.h"
#include "events/eventjournal.h"
#include "events/filtertext.h"
#include "events/journaldataset.h"
#include "events/savedselections.h"
#include "events/statfixture.h"
#include "events/ui/frmfilt.h"
#include "events/ui/frmjornal.h"
#include "support/modaldriver.h"

// Named selections kept per operator and opened again through the filter parser.
namespace {

using Kind = SavedSelections::Kind;
const QDate Monday(2024, 12, 2);

// Table names are compared without regard to case, since the dialect may report them in either
// case.
bool hasTable(const QSqlDatabase& db)
{
    for (const QString& n : DbEngine::dialect(db).tableNames(db))
        if (n.compare(QStringLiteral("ACSSELECT"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

class SavedSelection : public EventsTest
{
};

TEST_F(SavedSelection, TableIsAddedInPlaceAndKeptPerOperatorAndKind)
{
    // The table is absent until the first store is built; building it adds the table in place.
    EXPECT_FALSE(hasTable(m_db));
    SavedSelections store(m_db);
    EXPECT_TRUE(hasTable(m_db));
    // A second store on the same database must accept the existing table.
    SavedSelections again(m_db); // a second opening finds it

    const QString text = QStringLiteral("(STAFF_NAME='О''Брайен Пат')");
    store.save(QStringLiteral("АННА"), Kind::Journal, QStringLiteral("Охрана"), text);
    store.save(QStringLiteral("АННА"), Kind::Journal, QStringLiteral("Вход"),
               QStringLiteral("(NAME='Вход по пропуску')"));
    store.save(QStringLiteral("АННА"), Kind::Staff, QStringLiteral("Охрана"),
               QStringLiteral("(DEPART='Охрана')"));
    // Names come back sorted, not in saving order: "Вход" was saved after "Охрана" but is listed
    // first.
    EXPECT_EQ(store.names(QStringLiteral("АННА"), Kind::Journal), (QStringList{"Вход", "Охрана"}));
    EXPECT_EQ(store.text(QStringLiteral("АННА"), Kind::Journal, QStringLiteral("Охрана")), text);
    EXPECT_EQ(store.names(QStringLiteral("БОРИС"), Kind::Journal), QStringList());
    // An operator with nothing saved gets empty names and no text.
    EXPECT_FALSE(store.text(QStringLiteral("БОРИС"), Kind::Journal, QStringLiteral("Охрана")));
    EXPECT_EQ(store.names(QStringLiteral("АННА"), Kind::Staff), (QStringList{"Охрана"}));

    // The same name replaces; removal leaves the others.
    store.save(QStringLiteral("АННА"), Kind::Journal, QStringLiteral("Охрана"),
               QStringLiteral("(NCARD=9)"));
    // Saving "Охрана" again under the same operator and kind replaced its text instead of adding a
    // second entry.
    EXPECT_EQ(store.text(QStringLiteral("АННА"), Kind::Journal, QStringLiteral("Охрана")),
              QStringLiteral("(NCARD=9)"));
    store.remove(QStringLiteral("АННА"), Kind::Journal, QStringLiteral("Вход"));
    EXPECT_EQ(store.names(QStringLiteral("АННА"), Kind::Journal), (QStringList{"Охрана"}));
    // Removing a journal entry leaves the staff entry of the same name in place.
    EXPECT_EQ(store.names(QStringLiteral("АННА"), Kind::Staff), (QStringList{"Охрана"}));
}

TEST(SavedSelectionNames, BlankOrTooLongNamesAreNotKept)
{
    // Names are trimmed; a name that is blank after trimming, or one of 101 characters, becomes an
    // empty string and is not kept.
    EXPECT_EQ(SavedSelections::cleanName(QStringLiteral("  Охрана ")), QStringLiteral("Охрана"));
    EXPECT_EQ(SavedSelections::cleanName(QStringLiteral("   ")), QString());
    EXPECT_EQ(SavedSelections::cleanName(QString(101, QLatin1Char('x'))), QString());
}

class SavedSelectionArea : public ConsoleEventsTest
{
protected:
    // Three events: O'Brien on Monday and Wednesday and Ivanov on Tuesday, so the journal shows 3
    // rows unfiltered and 2 for O'Brien.
    void SetUp() override
    {
        ConsoleEventsTest::SetUp();
        const int dep = depart(QStringLiteral("Охрана"));
        const int dev = device(QStringLiteral("Проходная"));
        int card1 = 0, card2 = 0;
        const int obrien =
            person(QStringLiteral("О'Брайен"), QStringLiteral("Пат"), dep, 9, &card1);
        const int ivanov =
            person(QStringLiteral("Иванов"), QStringLiteral("Иван"), dep, 10, &card2);
        event(Monday, QTime(9, 15), dev, card1, obrien, 102, 9);
        event(Monday.addDays(1), QTime(8, 0), dev, card2, ivanov, 102, 10);
        event(Monday.addDays(2), QTime(8, 0), dev, card1, obrien, 103, 9);
    }
    void TearDown() override
    {
        delete m_frame;
        ConsoleEventsTest::TearDown();
    }
    // The operator name is set before the frame is built, because saved selections are looked up
    // per operator. Any earlier frame is deleted first.
    void openJournal(const QString& op)
    {
        delete m_frame;
        m_state.OperatorName = op;
        m_frame = new TfrmJornal(*m_ctx);
        m_frame->setToday([] { return Monday; });
        m_frame->resize(1000, 600);
        m_frame->FrameInit();
        m_frame->show();
        m_frame->FrameActivate();
    }
    int rows() { return m_frame->grid()->model()->rowCount(); }
    // Runs the builder from the journal's tool bar; `inside` acts on it while it is shown and
    // `nested` answers the dialogs it opens, in order.
    void withBuilder(const std::function<void(TfrmFILT*)>& inside,
                     const QList<ModalDriver::Action>& nested = {})
    {
        // The first modal must be the builder: `inside` runs while it is shown, then reject closes
        // it. A filter applied inside stays on the journal, as the row counts after each call
        // show.
        ModalDriver modal;
        modal.then([&](QWidget* d) {
            auto* filt = qobject_cast<TfrmFILT*>(d);
            ASSERT_NE(filt, nullptr);
            inside(filt);
            filt->reject();
        });
        // Dialogs opened from `inside` are answered by these actions, queued after the builder's,
        // so the handled count is 1 plus their number.
        for (const ModalDriver::Action& a : nested)
            modal.then(a);
        m_frame->findChild<QAction*>(QStringLiteral("acFilter"))->trigger();
        EXPECT_EQ(modal.handled(), 1 + nested.size());
    }
    QStringList savedNamesSeen()
    {
        QStringList names;
        // Opens the selection list, reads its captions in order and cancels, so nothing is
        // applied.
        withBuilder(
            [&](TfrmFILT* f) { f->findChild<QPushButton*>(QStringLiteral("btOpenSel"))->click(); },
            {[&](QWidget* d) {
                auto* list = d->findChild<QListWidget*>(QStringLiteral("lbSelections"));
                for (int i = 0; i < list->count(); ++i)
                    names << list->item(i)->text();
                d->findChild<QPushButton*>(QStringLiteral("btCancel"))->click();
            }});
        return names;
    }

    TfrmJornal* m_frame = nullptr;
};

TEST_F(SavedSelectionArea, SavedByOneOperatorOpenedByHimOnly)
{
    openJournal(QStringLiteral("АННА"));
    ASSERT_EQ(rows(), 3);
    // Built, applied and saved under a name.
    withBuilder([&](TfrmFILT* f) {
        auto* field = f->findChild<QComboBox*>(QStringLiteral("cbField"));
        field->setCurrentIndex(field->findText(QStringLiteral("Сотрудник")));
        f->AddCondition();
        auto* value = f->row(0)->findChild<QComboBox*>(QStringLiteral("edValue1"));
        value->setEditText(QStringLiteral("О'Брайен Пат"));
        f->ApplyFilter();
        // Spaces around the answer are trimmed: the list shows "Патрик".
        m_msg.answerInput(QStringLiteral("  Патрик "));
        f->findChild<QPushButton*>(QStringLiteral("btSaveSel"))->click();
    });
    EXPECT_EQ(rows(), 2);
    // The filter is turned off, so the 2 rows after reopening come from the saved text alone.
    m_frame->ToggleFilter(false);
    ASSERT_EQ(rows(), 3);

    // Opened again: the stored text is read and applied.
    QString shownText;
    withBuilder(
        [&](TfrmFILT* f) {
            f->findChild<QPushButton*>(QStringLiteral("btOpenSel"))->click();
            shownText = f->findChild<QPlainTextEdit*>(QStringLiteral("meSQL"))->toPlainText();
            // The rows it was made of are built again.
            ASSERT_EQ(f->rowCount(), 1);
            EXPECT_EQ(f->row(0)->findChild<QLabel*>(QStringLiteral("lbCaption"))->text(),
                      QStringLiteral("Сотрудник"));
            EXPECT_EQ(f->row(0)->findChild<QComboBox*>(QStringLiteral("cbOperation"))->currentText(),
                      QStringLiteral("РАВНО"));
            EXPECT_EQ(f->row(0)->findChild<QComboBox*>(QStringLiteral("edValue1"))->currentText(),
                      QStringLiteral("О'Брайен Пат"));
        },
        {[&](QWidget* d) {
            auto* list = d->findChild<QListWidget*>(QStringLiteral("lbSelections"));
            ASSERT_EQ(list->count(), 1);
            EXPECT_EQ(list->item(0)->text(), QStringLiteral("Патрик"));
            d->findChild<QPushButton*>(QStringLiteral("btOpen"))->click();
        }});
    // The saved text comes back with the builder's extra parentheses around the condition.
    EXPECT_EQ(shownText, QStringLiteral("((STAFF_NAME='О''Брайен Пат'))"));
    EXPECT_EQ(rows(), 2);
    EXPECT_TRUE(m_frame->dataSet().filtered());

    // Another operator does not see it; the first one still does.
    openJournal(QStringLiteral("БОРИС"));
    // БОРИС sees no saved names; АННА still sees hers.
    EXPECT_EQ(savedNamesSeen(), QStringList());
    openJournal(QStringLiteral("АННА"));
    EXPECT_EQ(savedNamesSeen(), (QStringList{"Патрик"}));
}

// A saved selection comes back as the rows it was made of: applied again as they stand they
// give its text back, and a text the rows cannot show (a simple selection's) stays text only.
TEST_F(SavedSelectionArea, ReopenedSelectionRebuildsItsRows)
{
    SavedSelections store(m_db);
    // Parsed into 5 rows: a date range 02.12–03.12, a single date 04.12, a time below 09 : 00, a
    // pass number above 9 and the employee. Applied unchanged, these rows give back the same text.
    const QString text =
        QStringLiteral("(((EV_DATE>='02.12.2024') AND (EV_DATE<='03.12.2024')) OR "
                       "(EV_DATE='04.12.2024')) AND ((EV_TIME<'09 : 00')) AND ((NCARD>'9')) AND "
                       "((STAFF_NAME='О''Брайен Пат'))");
    store.save(QStringLiteral("АННА"), Kind::Journal, QStringLiteral("Сложная"), text);
    store.save(QStringLiteral("АННА"), Kind::Journal, QStringLiteral("Простая"),
               QStringLiteral("staff=1"));
    // Two fields in one OR group: rows would join them with AND.
    store.save(QStringLiteral("АННА"), Kind::Journal, QStringLiteral("Смешанная"),
               QStringLiteral("((EV_TIME<'09 : 00') OR (NCARD>'9'))"));
    openJournal(QStringLiteral("АННА"));
    withBuilder([&](TfrmFILT* f) {
        ASSERT_TRUE(f->applySaved(QStringLiteral("Сложная")));
        ASSERT_EQ(f->rowCount(), 5);
        const QList<FilterCondition> rows = f->conditions();
        EXPECT_EQ(rows[0].op, FilterCondition::Op::Between);
        EXPECT_EQ(rows[0].value1, QStringLiteral("02.12.2024"));
        EXPECT_EQ(rows[0].value2, QStringLiteral("03.12.2024"));
        EXPECT_EQ(rows[2].op, FilterCondition::Op::Less);
        EXPECT_EQ(rows[2].value1, QStringLiteral("09 : 00"));
        EXPECT_EQ(rows[3].caption, QStringLiteral("Пропуск №"));
        // The Between row shows its second value field.
        EXPECT_FALSE(f->row(0)->findChild<QWidget*>(QStringLiteral("edValue2"))->isHidden());
        f->ApplyFilter();
        EXPECT_EQ(f->findChild<QPlainTextEdit*>(QStringLiteral("meSQL"))->toPlainText(), text);
        EXPECT_EQ(m_frame->dataSet().filterText(), text);

        // Texts the rows cannot hold leave the builder with no rows, yet the text is still applied
        // as the journal's filter.
        for (const char* name : {"Простая", "Смешанная"}) {
            ASSERT_TRUE(f->applySaved(QString::fromUtf8(name))) << name;
            EXPECT_EQ(f->rowCount(), 0) << name;
            EXPECT_EQ(f->findChild<QPlainTextEdit*>(QStringLiteral("meSQL"))->toPlainText(),
                      m_frame->dataSet().filterText());
        }
    });
}

TEST_F(SavedSelectionArea, StaleStoredTextIsRefusedAndNothingApplied)
{
    SavedSelections store(m_db);
    // One text uses the PHONE field, the other an impossible date, 31 February; each is refused
    // with the message and the journal stays unfiltered with 3 rows.
    store.save(QStringLiteral("АННА"), Kind::Journal, QStringLiteral("Старая"),
               QStringLiteral("(PHONE='123')"));
    store.save(QStringLiteral("АННА"), Kind::Journal, QStringLiteral("Кривая"),
               QStringLiteral("(EV_DATE='31.02.2024')"));
    openJournal(QStringLiteral("АННА"));
    for (const char* name : {"Старая", "Кривая"}) {
        SCOPED_TRACE(name);
        m_msg.clear();
        // Starts true, so a false shows that applySaved returned and refused.
        bool applied = true;
        withBuilder([&](TfrmFILT* f) { applied = f->applySaved(QString::fromUtf8(name)); });
        EXPECT_FALSE(applied);
        EXPECT_EQ(m_msg.texts(), QStringList{QStringLiteral(
                                     "Не удалось применить фильтр\r\nПроверьте ВЫРАЖЕНИЯ")});
        EXPECT_FALSE(m_frame->dataSet().filtered());
        EXPECT_EQ(rows(), 3);
    }
}

TEST_F(SavedSelectionArea, DeletedAfterAskingAndAnUnreadableSelectionIsNotSaved)
{
    openJournal(QStringLiteral("АННА"));
    SavedSelections store(m_db);
    store.save(QStringLiteral("АННА"), Kind::Journal, QStringLiteral("Вход"),
               QStringLiteral("(NAME='Вход по пропуску')"));
    // Confirms with Yes before pressing delete; the list is empty afterwards.
    const ModalDriver::Action deleteIt = [&](QWidget* d) {
        m_msg.answer(IMessageService::Answer::Yes);
        d->findChild<QPushButton*>(QStringLiteral("btDelete"))->click();
        EXPECT_EQ(d->findChild<QListWidget*>(QStringLiteral("lbSelections"))->count(), 0);
        d->findChild<QPushButton*>(QStringLiteral("btCancel"))->click();
    };
    withBuilder(
        [&](TfrmFILT* f) {
            // The selection list opened here is answered by deleteIt, so "Вход" is removed before
            // the bad condition is built.
            f->findChild<QPushButton*>(QStringLiteral("btOpenSel"))->click();
            // A value the field's type does not read is refused before a name is asked.
            auto* field = f->findChild<QComboBox*>(QStringLiteral("cbField"));
            field->setCurrentIndex(field->findText(QStringLiteral("Пропуск №")));
            f->AddCondition();
            f->row(0)
                ->findChild<QLineEdit*>(QStringLiteral("edValue1"))
                ->setText(QStringLiteral("x"));
            m_msg.clear();
            // The pass-number field cannot read "x", so saving is refused with the message before
            // any name is asked. No input answer is queued.
            f->SaveSelection();
        },
        {deleteIt});
    EXPECT_TRUE(m_msg.saw(QStringLiteral("Не удалось применить фильтр")));
    // Nothing is left for АННА: the deletion went through and the bad selection was not saved.
    EXPECT_EQ(store.names(QStringLiteral("АННА"), Kind::Journal), QStringList());
}

} // namespace
