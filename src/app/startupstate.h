#pragma once

#include <QString>
#include <array>

// Subsystem tags of the side buttons, rights and work areas.
enum SubsystemTag : int {
    TagNone = 0,
    TagAdmin = 1,     // database work
    TagConfig = 2,    // configurator
    TagMonitor = 3,   // hardware control
    TagStaff = 4,     // staff
    TagReports = 5,   // reports
    TagDevice = 6,    // room access
    TagTimesheet = 7, // time-sheet library
    TagPasses = 8,    // pass templates
    TagReserved = 9,
};

// The process-wide start-up state every subsystem consults. One instance for the run.
struct StartupState
{
    QString ProgramDir;
    QString AliasName = QStringLiteral("SCD77");
    QString DatabaseDir;
    bool DbAvailable = true;
    bool DbDamaged = false;
    bool DriverConnected = false;
    QString NameNetComp;
    int ComPortNum = 0;
    int TimeUpdate = 60;
    QString OperatorName;
    // The logged-in operator's LIST_EL.GLOBAL: the operator is found again by identity, never by
    // comparing a kept password (no password is kept after the login).
    int OperatorGlobal = 0;
    std::array<bool, 10> SubsystemRights{}; // index 1..9
    int StartSubsystem = 0;
    int CurrentSubsystem = 0;

    bool right(int tag) const { return tag >= 1 && tag <= 9 && SubsystemRights[tag]; }
    void clearRights() { SubsystemRights.fill(false); }
    // Only the database-work subsystem remains.
    void onlyAdminRight()
    {
        clearRights();
        SubsystemRights[TagAdmin] = true;
    }
    int smallestGrantedTag() const
    {
        for (int i = 1; i <= 9; ++i)
            if (SubsystemRights[i])
                return i;
        return 0;
    }

    static StartupState& instance();
};

// True for an empty text or one of blanks only.
bool IsBlank(const QString& text);
