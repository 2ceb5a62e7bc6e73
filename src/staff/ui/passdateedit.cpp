/*
 * Lets the operator change one date of a pass through the shared date picker and stores it; false
 * means nothing was written.
 */
#include "staff/ui/passdateedit.h"

#include "common/messageservice.h"
#include "database/dberror.h"
#include "staff/passrepository.h"
#include "staff/stafferror.h"
#include "staff/ui/frmcalend.h"
#include "staff/ui/staffdialogs.h"

bool PassDateEdit::edit(const QSqlDatabase& db, int cardId, Which which)
{
    PassRepository passes(db);
    const auto pass = passes.find(cardId);
    if (!pass)
        return false;
    const bool end = which == Which::ValidUntil;
    const auto chosen = StaffDialogs::calend().pick(end ? pass->date1 : pass->date0);
    if (!chosen)
        return false;
    try {
        // Both dates are written together. The picked date replaces the chosen side and the other
        // keeps its stored value, so the repository sees the full pair to check.
        passes.setDates(cardId, end ? pass->date0 : *chosen, end ? *chosen : pass->date1);
    } catch (const StaffError& e) {
        Msg::warning(e.text());
        return false;
    } catch (const DbError&) {
        Msg::error(QStringLiteral("Ошибка сохранения"));
        return false;
    }
    return true;
}
