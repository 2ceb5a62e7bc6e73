#pragma once

#include <QString>

#include "database/aliasregistry.h"

class QSqlError;

// Why a connection to a server database failed. The client library reports a failed
// connection without its SQLSTATE, in words that depend on the server's language; the cause
// is found by asking the server itself: does it answer at all, and does it let the same user
// into its maintenance database, which knows whether the database exists.
class ServerConnectProbe
{
public:
    // The SQLSTATE of the failure: "08001" the server does not answer, "3D000" it has no such
    // database, "28P01" it refused the user (wrong password, no such user, not allowed in),
    // "42501" the database exists but the user may not connect to it.
    static QString failureState(const AliasDef& server, const QSqlError& error);

    // The state read from the client library's text alone (used when the library cannot be
    // asked); "" when the text says nothing certain.
    static QString stateFromText(const QString& text);
};
