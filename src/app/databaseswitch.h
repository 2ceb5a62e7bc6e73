#pragma once

#include "database/aliasregistry.h"
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

class AppSettings;
struct StartupState;
class TdmSCD77;

// Pointing the console at another database directory, or at a new database made in one. Closing
// the work areas before and discarding the others after is the caller's business (see
// setDiscardWorkAreas). Every outcome leaves either the new database in use with the operator
// logged in on it, or the old database with the old operator and rights.
class DatabaseSwitch
{
public:
    DatabaseSwitch(AppSettings& settings, StartupState& state, TdmSCD77& dm);

    // Runs once the new database is logged in: every work area but the database-work one goes.
    void setDiscardWorkAreas(std::function<void()> discard) { m_discard = std::move(discard); }
    // Runs before any connection to the old database is closed: whoever holds a query or a model
    // on it lets go (a query outliving its connection's removal crashes when it is cleared).
    void setReleaseData(std::function<void()> release) { m_release = std::move(release); }

    // The change of database after the work areas were closed: releases every connection to the
    // old database, checks the tables of `dir` and switches. False (with its message shown) when
    // the old database stays in use.
    bool ChangeTo(const QString& dir);
    // The same for a server database: the alias becomes this server alias.
    bool ChangeToServer(const AliasDef& server);
    // Re-points the alias at `dir` and logs in on it; reverts everything on any failure.
    bool SwitchDatabase(const QString& dir);
    // Puts the alias back on DatabaseDir and reconnects the old database when one was open.
    void RevertDatabase(bool showMessage);
    // A new database in `dir` and the switch to it (login included). On failure the old
    // database stays in use; files already created stay where they are.
    bool CreateNewDatabaseIn(const QString& dir);
    // A new database on a server (the server database is made when missing, then filled) and
    // the switch to it; the same outcomes as CreateNewDatabaseIn.
    bool CreateNewServerDatabase(const AliasDef& server);

    // Deletes every file of the program's TEMP directory.
    static void ClearTempDir();
    // Names of the connections whose database is the one at `location` (a database directory
    // or a server's "host:port/database").
    static QStringList connectionsOn(const QString& location);

private:
    // What a login on the other database may change: the old values decide how the old
    // database is reconnected after a failure.
    struct Saved
    {
        explicit Saved(const StartupState& s);
        void restore(StartupState& s) const;

        std::array<bool, 10> rights{};
        bool dbDamaged = false;
        bool dbAvailable = false;
        QString operatorName;
        int operatorGlobal = 0;
        int startSubsystem = 0;
    };

    // Closes every connection to the open database; the named ones other than the data
    // module's two are remembered to follow the database wherever it ends up.
    void releaseConnections();
    bool changeTo(const AliasDef& target);
    bool switchTo(const AliasDef& target);
    // The alias before the operation (either kind): every failure puts it back exactly.
    void captureAliasPath();
    struct AliasPathScope
    {
        explicit AliasPathScope(DatabaseSwitch& s) : self(s) {}
        ~AliasPathScope() { self.m_haveAliasPath = false; }
        DatabaseSwitch& self;
    };
    // Reconnects the old database after a refused change.
    void reconnectOld();
    void reopenHeld(const QString& location);
    void revertTo(const Saved& saved);

    AppSettings& m_settings;
    StartupState& m_state;
    TdmSCD77& m_dm;
    std::function<void()> m_discard;
    std::function<void()> m_release;
    QStringList m_held;
    AliasDef m_alias;
    bool m_haveAliasPath = false;
};
