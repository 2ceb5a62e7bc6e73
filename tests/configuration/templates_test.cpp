/*
 * Exercises AccessTemplates against the fixture's database: a model person's rights are saved as a
 * named template, read back, applied to other people and removed. Rights are built with the
 * fixture's device, person and grant helpers. Results are checked in STAFF_LIST through rights()
 * and in the three template tables through templateRows(). Applying is judged per person, so one
 * person's refused write must not undo another's success. In the concurrent test each workstation
 * thread calls EnsureAccessTemplateStore on its own connection before create().
 */
#include <QMutex>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

#include "configuration/accesstemplates.h"
#include "configuration/zonestore.h"
#include "database/dbengine.h"
#include "support/temphome.h"
#include "zonefixture.h"

namespace {

class Templates : public ConfigFixture
{
protected:
    // Lists a person's rights as "controller-name ACCS ZONENO" texts ordered by controller name,
    // so a right on A with ACCS 0 and zone 2 reads as "A 0 2".
    QStringList rights(int staff)
    {
        return rows(QStringLiteral("SELECT d.NAME, s.ACCS, s.ZONENO FROM STAFF_LIST s JOIN "
                                   "DEVICES d ON d.DEVICE_ID = s.DEVICE WHERE s.STAFF = ? "
                                   "ORDER BY d.NAME"),
                    {staff});
    }
    // Total rows of the three template tables; tests compare it before and after an operation to
    // show that nothing was written, or that exactly what was removed came back.
    int templateRows()
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM LIST_EL")) +
               count(QStringLiteral("SELECT COUNT(*) FROM CHEM_EL")) +
               count(QStringLiteral("SELECT COUNT(*) FROM RSHABLON"));
    }
};

} // namespace

TEST_F(Templates, StoreIsEnsuredOnce)
{
    // The first call may create the store, so the baseline count is taken only after it.
    EXPECT_TRUE(AccessTemplates::EnsureAccessTemplateStore(m_db));
    const int before = templateRows();
    // Removes the head rows and the RSHABLON table so the next call has to remake both.
    Sql::exec(m_db, QStringLiteral("DELETE FROM LIST_EL WHERE CODE = ?"),
              {QStringLiteral("RIGHT_SHABLON")});
    Sql::exec(m_db, QStringLiteral("DROP TABLE RSHABLON"));
    // Two calls in a row; the equal count below shows the second one adds no extra head.
    EXPECT_TRUE(AccessTemplates::EnsureAccessTemplateStore(m_db));
    EXPECT_TRUE(AccessTemplates::EnsureAccessTemplateStore(m_db));
    EXPECT_EQ(templateRows(), before);
    // A fresh AccessTemplates object must find the remade head.
    EXPECT_TRUE(AccessTemplates(m_db).headGlobal().has_value());
    // The remade table keeps its key.
    Sql::exec(m_db, QStringLiteral("INSERT INTO RSHABLON (SHABLON_ID, DEVICE) VALUES (1, 2)"));
    EXPECT_THROW(
        Sql::exec(m_db, QStringLiteral("INSERT INTO RSHABLON (SHABLON_ID, DEVICE) VALUES (1, 2)")),
        std::exception);
}

TEST_F(Templates, TwoControllersOntoAPersonOfTwoOthers)
{
    const int a = device(QStringLiteral("1"), QStringLiteral("A"));
    const int b = device(QStringLiteral("2"), QStringLiteral("B"));
    const int c = device(QStringLiteral("3"), QStringLiteral("C"));
    // The model holds A with ACCS 0 zone 2 and B with ACCS 2 zone 3; p already has B and C, and q
    // has nothing.
    const int model = person(QStringLiteral("Образцов"), QStringLiteral("Пётр"));
    grant(a, model, 0, 2);
    grant(b, model, 2, 3);
    const int p = person(QStringLiteral("Новиков"));
    grant(b, p, 0, 0);
    grant(c, p, 0, 1);
    const int q = person(QStringLiteral("Пустов"));

    AccessTemplates t(m_db);
    EXPECT_EQ(t.fullName(model), QStringLiteral("Образцов Пётр"));
    EXPECT_EQ(t.rightsOf(model).size(), 2);
    // Rights are ordered so that index 1 is B's, whose ACCS 2 is expected to read as that name.
    EXPECT_EQ(t.rightsOf(model)[1].accsName, QStringLiteral("Охрана"));
    int global = 0;
    // defaultName wraps the full name into the template name that the next check spells out;
    // global receives the value later passed to content(), apply() and remove().
    ASSERT_EQ(t.create(AccessTemplates::defaultName(t.fullName(model)), model, &global),
              AccessTemplates::CreateResult::Created);
    ASSERT_EQ(t.templates().size(), 1);
    EXPECT_EQ(t.templates()[0].name, QStringLiteral("Шаблон доступа \"Образцов Пётр\""));
    ASSERT_EQ(t.content(global).size(), 2);
    EXPECT_EQ(t.content(global)[1].rights, QStringLiteral("Охрана"));

    // applied counts people, not rows: two people, so two.
    const AccessTemplates::ApplyReport r = t.apply(global, {p, q});
    EXPECT_EQ(r.applied, 2);
    EXPECT_TRUE(r.failures.isEmpty());
    // Expected outcome: the template's B replaces p's own B 0 0 with 2 3, and A is added. C is not
    // in the template, so it keeps zone 1 but is expected to read ACCS 1 instead of 0.
    EXPECT_EQ(rights(p), QStringList({QStringLiteral("A 0 2"), QStringLiteral("B 2 3"),
                                      QStringLiteral("C 1 1")}));
    // q had no rights, so it gets exactly the template's two.
    EXPECT_EQ(rights(q), QStringList({QStringLiteral("A 0 2"), QStringLiteral("B 2 3")}));

    // A deleted controller is skipped.
    m_dmf.DeleteDevice(a);
    const int r2 = person(QStringLiteral("Третьяков"));
    // With A deleted only B is written, yet the person still counts as applied.
    EXPECT_EQ(t.apply(global, {r2}).applied, 1);
    EXPECT_EQ(rights(r2), QStringList({QStringLiteral("B 2 3")}));

    t.remove(global);
    EXPECT_TRUE(t.templates().isEmpty());
    // remove() also clears the template's rows from RSHABLON, not just its entry in the list.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RSHABLON")), 0);
}

TEST_F(Templates, DuplicateNameAndEmptyRightsWriteNothing)
{
    const int a = device(QStringLiteral("1"), QStringLiteral("A"));
    const int model = person(QStringLiteral("Образцов"));
    grant(a, model, 0, 1);
    const int nobody = person(QStringLiteral("Безправ"));
    AccessTemplates t(m_db);
    // The first create with this name succeeds, so the count taken after it is the baseline.
    ASSERT_EQ(t.create(QStringLiteral("Охрана"), model), AccessTemplates::CreateResult::Created);
    const int before = templateRows();
    // The same name again is reported as Duplicate rather than thrown.
    EXPECT_EQ(t.create(QStringLiteral("Охрана"), model), AccessTemplates::CreateResult::Duplicate);
    for (const QString& name : {QStringLiteral("Другое"), QStringLiteral("  ")}) {
        try {
            // The ternary gives each case one fault. The blank name uses the model, who has
            // rights, so only the name is wrong; the other name uses nobody, so only the empty
            // rights are wrong. Both must throw ConfigurationError.
            t.create(name, name.trimmed().isEmpty() ? model : nobody);
            ADD_FAILURE();
        } catch (const ConfigurationError&) {
        }
    }
    // Neither the refusals nor the duplicate left a row behind.
    EXPECT_EQ(templateRows(), before);
}

TEST_F(Templates, FailingApplyLeavesThatPersonsRightsUnchanged)
{
    const int a = device(QStringLiteral("1"), QStringLiteral("A"));
    const int b = device(QStringLiteral("2"), QStringLiteral("B"));
    const int model = person(QStringLiteral("Образцов"));
    grant(a, model, 0, 2);
    const int ok = person(QStringLiteral("Удачин"));
    grant(b, ok, 0, 0);
    const int bad = person(QStringLiteral("Неудачин"));
    // bad holds B with ACCS 0 zone 4; the check below expects this row intact after the failed
    // apply.
    grant(b, bad, 0, 4);
    AccessTemplates t(m_db);
    int global = 0;
    t.create(QStringLiteral("Т"), model, &global);

    // The engine refuses any new right of the second person.
    if (DbEngine::isServer(m_db)) {
        // Server engine: a PL/pgSQL trigger function that raises for bad's id, then a BEFORE
        // INSERT row trigger that calls it.
        Sql::exec(m_db, QStringLiteral("CREATE FUNCTION refuse_right() RETURNS trigger LANGUAGE "
                                       "plpgsql AS $$ BEGIN IF NEW.staff = %1 THEN RAISE "
                                       "EXCEPTION 'отказ'; END IF; RETURN NEW; END $$")
                            .arg(bad));
        Sql::exec(m_db, QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON staff_list FOR "
                                       "EACH ROW EXECUTE FUNCTION refuse_right()"));
    } else {
        // SQLite: a trigger filtered by WHEN whose RAISE(ABORT) fails the insert with the same
        // text, so the protocol check below holds on either engine.
        Sql::exec(m_db, QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON STAFF_LIST WHEN "
                                       "NEW.STAFF = %1 BEGIN SELECT RAISE(ABORT, 'отказ'); END")
                            .arg(bad));
    }
    // ok succeeds and bad fails, so applied is 1 and the single failure carries bad's name.
    const AccessTemplates::ApplyReport r = t.apply(global, {ok, bad});
    EXPECT_EQ(r.applied, 1);
    ASSERT_EQ(r.failures.size(), 1);
    EXPECT_EQ(r.failures[0].name, QStringLiteral("Неудачин"));
    EXPECT_TRUE(r.protocol().contains(QStringLiteral("отказ"))) << r.protocol().toStdString();
    // For bad even B did not move to ACCS 1, so the person's whole change was undone, not only the
    // refused insert.
    EXPECT_EQ(rights(bad), QStringList({QStringLiteral("B 0 4")}));
    // ok shows the same pattern as in the two-controller test: A added from the template, and its
    // own B kept on zone 0 with ACCS 1.
    EXPECT_EQ(rights(ok), QStringList({QStringLiteral("A 0 2"), QStringLiteral("B 1 0")}));
}

// Two workstations at once (own connections, own threads): the head of the templates is added
// once, and a template name is taken once.
TEST_F(Templates, TwoWorkstationsAtOnceAddOneHeadAndOneTemplateOfAName)
{
    const int a = device(QStringLiteral("1"), QStringLiteral("A"));
    const int model = person(QStringLiteral("Образцов"));
    grant(a, model, 0, 2);
    // Four rounds give the race several chances; each round first deletes the head, so both
    // threads race to recreate it.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        Sql::exec(m_db, QStringLiteral("DELETE FROM LIST_EL WHERE CODE = ?"),
                  {QStringLiteral("RIGHT_SHABLON")});
        std::atomic<int> ready{0}, created{0};
        QStringList errors;
        QMutex guard;
        QList<QThread*> threads;
        for (int w = 0; w < 2; ++w) {
            // w is captured by value because the loop moves on before the thread runs. Everything
            // else is captured by reference, which is valid because the threads are joined before
            // the round ends.
            threads << QThread::create([&, w] {
                // The connection name is unique per thread and per round.
                const QString name = QStringLiteral("ws%1_%2").arg(w).arg(round);
                try {
                    const QSqlDatabase db = m_home.openDatabase(name);
                    // Spin barrier: neither thread goes on until both have opened their
                    // connections, so their Ensure and create calls overlap.
                    ++ready;
                    while (ready < 2)
                        QThread::yieldCurrentThread();
                    AccessTemplates::EnsureAccessTemplateStore(db);
                    if (AccessTemplates(db).create(QStringLiteral("Общий %1").arg(round), model) ==
                        AccessTemplates::CreateResult::Created)
                        ++created;
                } catch (const std::exception& e) {
                    // errors is shared by both threads, so appends happen under the mutex.
                    const QMutexLocker lock(&guard);
                    errors << QString::fromUtf8(e.what());
                }
                // Reached on both the success path and the exception path, so the thread's
                // connection is closed either way.
                DbEngine::close(name);
            });
        }
        // The threads start only after both have been built.
        for (QThread* th : threads)
            th->start();
        for (QThread* th : threads) {
            th->wait();
            delete th;
        }
        EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('|')).toStdString();
        // Exactly one head despite two Ensure calls, exactly one Created result, and one list row
        // with the round's name.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM LIST_EL WHERE CODE = ?"),
                        {QStringLiteral("RIGHT_SHABLON")}),
                  1);
        EXPECT_EQ(created, 1);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM LIST_EL WHERE NAME = ?"),
                        {QStringLiteral("Общий %1").arg(round)}),
                  1);
    }
}
