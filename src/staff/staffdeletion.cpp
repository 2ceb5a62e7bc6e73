/*
 * Counts the person's passes loaded in controllers, builds the confirmation and log texts, and
 * carries out the deletion. When any pass is loaded, run() first requires the hardware link. It
 * then bans each pass that some controller holds through the TDMF object. Finally
 * StaffRepository::remove frees the passes, drops the rights and the person, and returns the
 * controllers where a ban still waits.
 */
#include "staff/staffdeletion.h"

#include <QSqlQuery>

#include "controllers/dmf.h"
#include "controllers/engine.h"
#include "controllers/synclog.h"
#include "database/sqlexec.h"
#include "staff/passrepository.h"
#include "staff/stafferror.h"
#include "staff/staffrepository.h"

StaffDeletion::Loaded StaffDeletion::loaded(int staffId) const
{
    // The inner joins skip CARD_LIST rows whose pass or controller row is gone. A pass loaded in
    // three controllers counts once in passes and adds three controllers.
    QSqlQuery q = Sql::exec(
        m_db,
        QStringLiteral("SELECT COUNT(DISTINCT L.CARD), COUNT(DISTINCT L.DEVICE) FROM CARD_LIST L "
                       "INNER JOIN CARDS C ON (C.CARD_ID = L.CARD) INNER JOIN DEVICES D ON "
                       "(D.DEVICE_ID = L.DEVICE) WHERE C.STAFF = ?"),
        {staffId});
    Loaded l;
    // With no row the zero counts stay, so any() is false.
    if (Sql::next(q)) {
        l.passes = q.value(0).toInt();
        l.controllers = q.value(1).toInt();
    }
    return l;
}

QList<int> StaffDeletion::withTabNo(const QString& tabNo) const
{
    QList<int> out;
    QSqlQuery q = Sql::exec(
        m_db, QStringLiteral("SELECT STAFF_ID FROM STAFF WHERE TAB_NO = ? ORDER BY STAFF_ID"),
        {StaffRepository::storedTabNo(tabNo)});
    while (Sql::next(q))
        out << q.value(0).toInt();
    return out;
}

bool StaffDeletion::exists(int staffId) const
{
    return StaffRepository(m_db).find(staffId).has_value();
}

QString StaffDeletion::question(const QString& name, const Loaded& loaded)
{
    QString text =
        QStringLiteral("Удалить сотрудника   \"") + name + QStringLiteral("\" из базы данных");
    // The counts are added only when at least one pass is loaded.
    if (loaded.any())
        text += QStringLiteral("\nПропуска сотрудника будут запрещены в контроллерах "
                               "(пропусков: %1, контроллеров: %2)")
                    .arg(loaded.passes)
                    .arg(loaded.controllers);
    return text;
}

QString StaffDeletion::intro()
{
    return QStringLiteral("Будет произведено изъятие пропусков сотрудника из аппаратуры и "
                          "удаление сотрудника из базы данных");
}

void StaffDeletion::requireLink()
{
    if (!DriverIsConnected())
        throw StaffError(QStringLiteral("Для удаления сотрудника необходимо подключение "
                                        "аппаратуры: его пропуска загружены в контроллеры"));
}

StaffDeletion::Outcome StaffDeletion::run(int staffId, TDMF& dmf, ISyncLog* log)
{
    // This check comes before any ban or delete, so a refused deletion leaves everything
    // unchanged.
    if (loaded(staffId).any())
        requireLink();
    PassRepository passes(m_db);
    Outcome o;
    for (const PassRow& p : passes.passesOf(staffId)) {
        ++o.passes;
        // A pass that no controller holds is counted as freed but is not sent a ban.
        if (!passes.holders(p.cardId).isEmpty())
            dmf.ProhibitCard(p.cardId, log);
    }
    // What the controllers did not confirm is recorded as pending bans in the same step that
    // frees the passes and deletes the person.
    o.failedDevices = StaffRepository(m_db).remove(staffId);
    // This is set even when no STAFF row existed; the passes and rights are settled all the same.
    o.deleted = true;
    if (log && !o.failedDevices.isEmpty())
        log->addLine(PassRepository::unconfirmedText(o.failedDevices));
    return o;
}
