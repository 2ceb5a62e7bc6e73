/*
 * Implements the configuration fixture's helpers: what a controller holds read through the
 * engine's control call, single-value queries, a device row written by plain SQL with fixed
 * defaults, the year list element, and an optional screenshot taken after the event loop has
 * settled.
 */
#include "configuration/configfixture.h"

#include <QDir>
#include <QWidget>

#include "controllers/engine.h"
#include "database/lists.h"
#include "database/sqlexec.h"

QString ConfigTest::heldParams(int controller)
{
    QString text;
    // A nonzero result only records a failure; the text, possibly empty, is still returned so the
    // test goes on.
    EXPECT_EQ(control({QStringLiteral("params"), QString::number(controller)}, &text), 0);
    return text;
}

int ConfigTest::count(const QString& sql, const QVariantList& params)
{
    // A NULL or non-numeric result becomes 0 through QVariant::toInt.
    return scalar(sql, params).toInt();
}

int ConfigTest::insertDevice(const QString& code, const QString& name, int type, bool absent,
                             int reader)
{
    const int id = Lists(m_db).NextProductId();
    // Card capacity follows the type: 151 or 152 gives 1000, 153 and above 2000; hold time 15 and
    // unblock 2 are fixed, sound is always on and NAMEOUT starts at '0'.
    Sql::exec(m_db,
              QStringLiteral("INSERT INTO DEVICES (DEVICE_ID, TYPE, CODE, NAME, READER, CARDCAP, "
                             "T_OPEN, T_UNBLOCK, SOUND, TYPE_DU, ORIENT, ORIENTDU, NAMEIN, "
                             "NAMEOUT, ABSENT, CTRLTIMZONES, ANTIPASS, IMPULS_STAT) VALUES (?, ?, "
                             "?, ?, ?, ?, 15, 2, ?, 1, 0, 1, 'Вход', '0', ?, 0, 0, 0)"),
              {id, type, code, name, reader, type <= 152 ? 1000 : 2000, true, absent});
    return id;
}

int ConfigTest::yearBase()
{
    // Returns 0 when the element is missing.
    return scalar(QStringLiteral("SELECT BASE FROM LIST_EL WHERE LIST = 9 AND CODE = 'YEAR'"))
        .toInt();
}

void snap(QWidget* widget, const QString& name)
{
    const QString dir = qEnvironmentVariable("ACS_SCREENSHOTS");
    if (dir.isEmpty() || !widget)
        return;
    QDir().mkpath(dir);
    // Pending events are processed first so the grab shows the finished layout.
    settle(20);
    widget->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}
