/*
 * Registers the operators and passwd commands, which both open the configured alias through
 * openDatabase under their own connection name and close it before returning. openDatabase rejects
 * a directory alias whose path is blank or holds no database before it tries to open anything.
 * passwd reads the new password with readSecretLine, without echo on a terminal. It asks for the
 * password a second time only when standard input is a terminal, so the password can also be piped
 * in. Every change is written to the database's command record.
 */
#include <QDir>
#include <QTextStream>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

#include "app/appsettings.h"
#include "app/operators.h"
#include "command.h"
#include "commandsupport.h"
#include "database/aliasregistry.h"
#include "database/classifydberror.h"
#include "database/dbengine.h"
#include "database/dberror.h"

namespace {

// The database the console would open: the configured alias's directory or server database.
bool openDatabase(const QString& connection)
{
    AppSettings settings;
    const QString alias = settings.aliasName();
    const AliasDef def = AliasRegistry().alias(alias);
    // This check applies only to directory aliases; a server alias goes straight to openAlias.
    if (!def.isServer() && (def.path.trimmed().isEmpty() || !DbEngine::databaseExists(def.path))) {
        err(QStringLiteral("Нет активной БД: псевдоним %1 не указывает на директорию БД")
                .arg(alias));
        return false;
    }
    try {
        // The returned handle is not kept. Callers fetch the database by connection name with
        // QSqlDatabase::database(connection, false).
        DbEngine::openAlias(connection, alias);
    } catch (const DbError& e) {
        // The error is classified into a standard text instead of printing the raw DbError
        // message.
        err(QStringLiteral("Не удалось открыть БД") + QStringLiteral("\n") +
            DbErrorText(ClassifyDbError(e)));
        return false;
    }
    return true;
}

// One line of standard input without its line end; with a terminal, typed without echo.
bool readSecretLine(const QString& prompt, QString& line)
{
    // Without a terminal, no prompt is printed and the input is read as it comes.
    const bool tty = isatty(STDIN_FILENO);
    termios saved{};
    if (tty) {
        std::fprintf(stderr, "%s", prompt.toUtf8().constData());
        std::fflush(stderr);
        // TCSAFLUSH drops any typed-ahead input when echo is switched off and again when it is
        // restored.
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    QByteArray bytes;
    bool any = false;
    // Input is read byte by byte up to a newline or EOF. any becomes true once any byte, even the
    // newline, has been read. An empty line therefore returns true with empty text, while
    // immediate EOF returns false.
    for (int c = std::fgetc(stdin); c != EOF; c = std::fgetc(stdin)) {
        any = true;
        if (c == '\n')
            break;
        bytes.append(char(c));
    }
    if (tty) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // A newline is printed because the user's Enter was not echoed.
        std::fprintf(stderr, "\n");
    }
    // A trailing CR from CRLF input is removed.
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    line = QString::fromUtf8(bytes);
    // The raw bytes are overwritten once they have been converted.
    bytes.fill('\0');
    return any;
}

QString rightsText(const QString& about)
{
    QStringList granted;
    // Rights 1 to 7 are each tested against the about text. If only 1 and 3 are granted the result
    // is "1,3"; if none is granted it is "-".
    for (int i = 1; i <= 7; ++i)
        if (Operators::grants(about, i))
            granted << QString::number(i);
    return granted.isEmpty() ? QStringLiteral("-") : granted.join(QLatin1Char(','));
}

int listOperators(const QStringList& args)
{
    if (!args.isEmpty()) {
        err(QStringLiteral("usage: acsctl operators"));
        return 2;
    }
    const QString connection = QStringLiteral("acsctl_operators");
    if (!openDatabase(connection))
        return 1;
    int rc = 0;
    try {
        Operators ops(QSqlDatabase::database(connection, false));
        for (const OperatorRecord& op : ops.list())
            out(QStringLiteral("%1  %2").arg(op.name.leftJustified(30), rightsText(op.about)));
    } catch (const DbError& e) {
        err(QStringLiteral("Список пользователей разрушен или недоступен") + QStringLiteral("\n") +
            e.message());
        rc = 1;
    }
    DbEngine::close(connection);
    return rc;
}

int setPassword(const QStringList& args)
{
    // An empty password opens the console to anyone: only when asked for by name.
    QStringList rest = args;
    // --empty may appear anywhere among the arguments, and every occurrence is removed.
    const bool allowEmpty = rest.removeAll(QStringLiteral("--empty")) > 0;
    // Exactly one word must remain, and it must not look like an option.
    if (rest.size() != 1 || rest.first().startsWith(QLatin1String("--"))) {
        err(QStringLiteral("usage: acsctl passwd [--empty] NAME   (the new password is read from "
                           "standard input; --empty allows an empty one)"));
        return 2;
    }
    const QString name = rest.first();
    const QString connection = QStringLiteral("acsctl_passwd");
    if (!openDatabase(connection))
        return 1;
    int rc = 0;
    try {
        Operators ops(QSqlDatabase::database(connection, false));
        ops.GetZNList();
        const auto op = ops.findByName(name);
        if (!op) {
            err(QStringLiteral("Пользователь \"%1\" не найден").arg(name));
            rc = 1;
        } else {
            QString password;
            QString again;
            const bool read = readSecretLine(QStringLiteral("Новый пароль: "), password);
            // With --empty, an empty standard input (immediate EOF) is accepted as an empty
            // password.
            if (!read && !allowEmpty) {
                err(QStringLiteral("Пароль не прочитан: стандартный ввод пуст"));
                rc = 1;
            } else if (password.isEmpty() && !allowEmpty) {
                err(QStringLiteral("Пустой пароль не установлен: укажите --empty, если он "
                                   "действительно нужен"));
                rc = 1;
            } else if (isatty(STDIN_FILENO)) {
                readSecretLine(QStringLiteral("Повторите пароль: "), again);
                if (again != password) {
                    err(QStringLiteral("Пароли не совпадают"));
                    rc = 1;
                }
            }
            if (rc == 0) {
                // The operator is identified by the global field of the record that findByName
                // returned.
                ops.setPassword(op->global, password);
                out(QStringLiteral("Пароль пользователя \"%1\" изменен").arg(op->name));
                recordCommand(QSqlDatabase::database(connection, false),
                              QStringLiteral("Изменен пароль пользователя \"%1\"").arg(op->name));
            }
            // Both in-memory copies are overwritten on every path, including the refused ones.
            password.fill(QLatin1Char('\0'));
            again.fill(QLatin1Char('\0'));
        }
    } catch (const DbError& e) {
        err(QStringLiteral("Ошибка при корректировке имени/пароля пользователя") +
            QStringLiteral("\n") + e.message());
        rc = 1;
    }
    DbEngine::close(connection);
    return rc;
}

const CommandRegistration regOperators({QStringLiteral("operators"),
                                        QStringLiteral("operators          list the operators "
                                                       "and the subsystems they may open"),
                                        listOperators});
const CommandRegistration regPasswd({QStringLiteral("passwd"),
                                     QStringLiteral("passwd [--empty] NAME  set an "
                                                    "operator's password, read from standard "
                                                    "input (empty only with --empty)"),
                                     setPassword});
} // namespace
