#include "database/classifydberror.h"

#include <QStringList>

#include "database/dberror.h"

// The engine's dialect reads its own codes into a DbErrorKind (SqliteDialect::classifyCode has
// the SQLite table); here the kinds become the classes. The message words decide between classes
// of one kind; messages are compared upper-cased.
//
//  cls  kind                                                   text
//   1   Corrupt whose message names "INDEX:"                   Разрушен заголовок индекса
//   2   Corrupt ("FILE:" wins over "INDEX:")                   Разрушены данные
//   3   NotADatabase                                           Разрушены данные
//   4-5 -                                                      (picture files: none of ours)
//   6   CorruptIndex                                           Разрушен индекс
//   7   LockProtocol                                           Разрушен LCK-файл
//   8-9 -                                                      (FAM, VAL files: none of ours)
//  10   DiskFull                                               Нет места на диске
//  11   Duplicate                                              Запись с таким значением уже есть
//  12   AccessDenied                                           Нет доступа
//  13   UnlockFailed                                           Ошибка при разблокировании
//  14   ReadOnly                                               Нет доступа
//  15   DirectoryDenied                                        Нет доступа к директории
//  16   FileDenied                                             Нет доступа
//  17   DirectoryLocked                                        Директория заблокирована
//  18   NotFound whose message names ".MB"                     Не найден файл рисунков
//  19   Busy                                                   Занято другим ПО
//  20   SharedState                                            Недоступен (или разрушен) NET-файл
//  21   NotFound (".DB" wins over ".MB")                       Не найден файл БД
//  --   General: no class; the entry before it is read         (22 when nothing matches)

int DbErrorClassOf(DbErrorKind kind, const QString& message)
{
    const QString msg = message.toUpper();
    switch (kind) {
    case DbErrorKind::Corrupt:
        if (msg.contains(QLatin1String("FILE:")))
            return 2;
        return msg.contains(QLatin1String("INDEX:")) ? 1 : 2;
    case DbErrorKind::CorruptIndex:
        return 6;
    case DbErrorKind::NotADatabase:
        return 3;
    case DbErrorKind::LockProtocol:
        return 7;
    case DbErrorKind::DiskFull:
        return 10;
    case DbErrorKind::Duplicate:
        return 11;
    case DbErrorKind::AccessDenied:
        return 12;
    case DbErrorKind::UnlockFailed:
        return 13;
    case DbErrorKind::ReadOnly:
        return 14;
    case DbErrorKind::DirectoryDenied:
        return 15;
    case DbErrorKind::FileDenied:
        return 16;
    case DbErrorKind::DirectoryLocked:
        return 17;
    case DbErrorKind::NotFound:
        if (msg.contains(QLatin1String(".DB")))
            return 21;
        return msg.contains(QLatin1String(".MB")) ? 18 : 21;
    case DbErrorKind::Busy:
        return 19;
    case DbErrorKind::SharedState:
        return 20;
    case DbErrorKind::Unclassified:
    case DbErrorKind::General:
        break;
    }
    return 0;
}

int ClassifyDbError(const DbError& e)
{
    const QList<DbErrorEntry>& entries = e.entries();
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        const int cls = DbErrorClassOf(entries[i].kind, entries[i].message);
        if (cls)
            return cls;
    }
    return 22;
}

bool IsAccessClass(int cls)
{
    return cls >= 12 && cls <= 17;
}

QString DbErrorDecidingMessage(const DbError& e)
{
    const QList<DbErrorEntry>& entries = e.entries();
    for (qsizetype i = entries.size() - 1; i >= 0; --i)
        if (DbErrorClassOf(entries[i].kind, entries[i].message))
            return entries[i].message;
    return e.message();
}

QString DbErrorText(int cls)
{
    static const QStringList texts{
        QStringLiteral("Разрушен заголовок индекса"),
        QStringLiteral("Разрушены данные"),
        QStringLiteral("Разрушены данные"),
        QStringLiteral("Разрушен файл рисунков"),
        QStringLiteral("Разрушен BMP"),
        QStringLiteral("Разрушен индекс"),
        QStringLiteral("Разрушен LCK-файл"),
        QStringLiteral("Разрушен FAM-файл"),
        QStringLiteral("Разрушен VAL-файл"),
        QStringLiteral("Нет места на диске"),
        QStringLiteral("Запись с таким значением уже есть"),
        QStringLiteral("Нет доступа"),
        QStringLiteral("Ошибка при разблокировании"),
        QStringLiteral("Нет доступа"),
        QStringLiteral("Нет доступа к директории"),
        QStringLiteral("Нет доступа"),
        QStringLiteral("Директория заблокирована"),
        QStringLiteral("Не найден файл рисунков"),
        QStringLiteral("Занято другим ПО"),
        QStringLiteral("Недоступен (или разрушен) NET-файл"),
        QStringLiteral("Не найден файл БД"),
        QStringLiteral("Нет доступа к БД"),
    };
    if (cls < 1 || cls > texts.size())
        cls = 22;
    return texts[cls - 1];
}

QString ServerConnectFailureText(const DbError& e)
{
    if (e.entries().isEmpty())
        return {};
    const DbErrorEntry& last = e.entries().last();
    const QString& s = last.state;
    QString text;
    if (s == QLatin1String("3D000"))
        text = QStringLiteral("нет такой БД на сервере");
    else if (s.startsWith(QLatin1String("08")) || s == QLatin1String("57P03"))
        text = QStringLiteral("сервер не отвечает");
    else if (s.startsWith(QLatin1String("28")) || s == QLatin1String("42501"))
        text = QStringLiteral("неверный пароль или нет прав");
    else
        return {};
    // The client library's text runs over several lines; one line reads better in a box.
    QString reason = last.message.simplified();
    return reason.isEmpty() ? text : text + QStringLiteral("\r\n") + reason;
}
