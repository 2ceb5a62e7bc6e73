#include "database/classifydberror.h"

#include <QStringList>

#include "database/dberror.h"

// SQLite result codes (extended ones carry the primary code in the low byte) onto the classes:
//
//  cls  SQLite code(s)                                              text
//   1   CORRUPT (11) when the message names "INDEX:"                 Разрушен заголовок индекса
//   2   CORRUPT (11), CORRUPT_VTAB (267), CORRUPT_SEQUENCE (523);    Разрушены данные
//       "FILE:" in the message wins over "INDEX:"
//   3   NOTADB (26), FORMAT (24), IOERR_DATA (8202),                 Разрушены данные
//       IOERR_CORRUPTFS (8458)
//   4   -                                                            Разрушен файл рисунков
//   5   -                                                            Разрушен BMP
//   6   CORRUPT_INDEX (779)                                          Разрушен индекс
//   7   PROTOCOL (15)                                                Разрушен LCK-файл
//   8   -                                                            Разрушен FAM-файл
//   9   -                                                            Разрушен VAL-файл
//  10   FULL (13)                                                    Нет места на диске
//  11   CONSTRAINT_PRIMARYKEY (1555), _UNIQUE (2067), _ROWID (2579); Запись с таким значением уже
//  есть
//       CONSTRAINT (19) whose message says "UNIQUE"
//  12   PERM (3), AUTH (23), AUTH_USER (279)                         Нет доступа
//  13   IOERR_UNLOCK (2058)                                          Ошибка при разблокировании
//  14   READONLY (8) and READONLY_* but _DIRECTORY                   Нет доступа
//  15   READONLY_DIRECTORY (1544), CANTOPEN_NOTEMPDIR (270),         Нет доступа к директории
//       IOERR_DIR_FSYNC (1290), IOERR_DIR_CLOSE (4362)
//  16   IOERR_ACCESS (3338)                                          Нет доступа
//  17   IOERR_LOCK (3850), IOERR_RDLOCK (2314),                      Директория заблокирована
//       IOERR_CHECKRESERVEDLOCK (3594)
//  18   CANTOPEN (14 and its extended codes) naming ".MB"            Не найден файл рисунков
//  19   BUSY (5), LOCKED (6) and their extended codes                Занято другим ПО
//  20   IOERR_SHMOPEN (4618), _SHMSIZE (4874), _SHMLOCK (5130),      Недоступен (или разрушен)
//  NET-файл
//       _SHMMAP (5386), CANTOPEN_DIRTYWAL (1294)
//  21   CANTOPEN (14 and its extended codes); ".DB" wins over ".MB"  Не найден файл БД
//  22   anything else (ERROR, IOERR and the rest)                    Нет доступа к БД
//
// The messages are compared upper-cased.

namespace {

int classify(int code, const QString& msg)
{
    switch (code) {
    case 779:
        return 6;
    case 267:
    case 523:
        return 2;
    case 8202:
    case 8458:
        return 3;
    case 1555:
    case 2067:
    case 2579:
        return 11;
    case 279:
        return 12;
    case 2058:
        return 13;
    case 1544:
    case 270:
    case 1290:
    case 4362:
        return 15;
    case 3338:
        return 16;
    case 3850:
    case 2314:
    case 3594:
        return 17;
    case 4618:
    case 4874:
    case 5130:
    case 5386:
    case 1294:
        return 20;
    default:
        break;
    }
    switch (code & 0xff) {
    case 11:
        if (msg.contains(QLatin1String("FILE:")))
            return 2;
        if (msg.contains(QLatin1String("INDEX:")))
            return 1;
        return 2;
    case 26:
    case 24:
        return 3;
    case 15:
        return 7;
    case 13:
        return 10;
    case 19:
        return (code == 19 && msg.contains(QLatin1String("UNIQUE"))) ? 11 : 0;
    case 3:
    case 23:
        return 12;
    case 8:
        return 14;
    case 14:
        if (msg.contains(QLatin1String(".DB")))
            return 21;
        if (msg.contains(QLatin1String(".MB")))
            return 18;
        return 21;
    case 5:
    case 6:
        return 19;
    default:
        return 0;
    }
}

} // namespace

int ClassifyDbError(const DbError& e)
{
    const QList<DbErrorEntry>& entries = e.entries();
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        const int cls = classify(entries[i].code, entries[i].message.toUpper());
        if (cls)
            return cls;
    }
    return 22;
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
