/*
 * Turns an escaped exception into the text shown to the user: a fixed no-printer message, a
 * database error's own message, or the exception's what() text read as UTF-8.
 */
#include "app/appexception.h"

#include "common/messageservice.h"
#include "database/dberror.h"

QString AppExceptionText(const std::exception& e)
{
    if (dynamic_cast<const PrinterError*>(&e))
        return QStringLiteral(
            "У вас в системе не установлен ни один принтер\n\rпечать отчетов невозможна");
    if (const auto* db = dynamic_cast<const DbError*>(&e))
        return db->message();
    return QString::fromUtf8(e.what());
}

void ShowAppException(const QObject*, const std::exception& e)
{
    Msg::error(AppExceptionText(e));
}
