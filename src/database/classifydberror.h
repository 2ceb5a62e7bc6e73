#pragma once

#include <QString>

#include "database/dberror.h"

// The 22 classes of database-engine errors with their Russian texts. The stack is read from the
// last error back; the first error that matches decides; no match gives class 22.
int ClassifyDbError(const DbError& e);
// The class of one entry of that kind and message; 0 when the kind has no class of its own.
int DbErrorClassOf(DbErrorKind kind, const QString& message);
// The text of a class 1..22 (class 22's text for anything else).
QString DbErrorText(int cls);
// Classes 12..17: the file system or another program refused access; the data are intact.
bool IsAccessClass(int cls);
// The message of the entry that decided the class (the whole stack's when none did).
QString DbErrorDecidingMessage(const DbError& e);

// A failed connection to a server database in the operator's words: "нет такой БД на сервере",
// "сервер не отвечает" or "неверный пароль или нет прав", then the server's own text on the
// next line. Empty when the error is not such a failure.
QString ServerConnectFailureText(const DbError& e);
