#pragma once

#include "app/startupstate.h"
#include "stafffixture.h"

// The register's fixture with an operator who may edit room access, and helpers that write
// controllers, rights, loads and schedules directly.
class RightsTest : public StaffTest
{
protected:
    // DEVICE_TYPE items of the five models and the two reader sides.
    static constexpr int Lock = 151, Turnstile = 153, Rotor = 177, Wicket = 179, Wicket2 = 181;
    static constexpr int Left = 123, Right = 124;

    void SetUp() override;
    void TearDown() override;

    int device(int code, const QString& name, int type = Lock, const QVariant& reader = Left);
    void grant(int device, int staff, int accs, int zone = 0);
    void loaded(int device, int card, int accs, int zone = 0);
    void zone(int device, int zoneNo);
    int pass(int staff, int number, int series = 1);
    bool valid(int card);
    // ACCS of the right, -1 when there is none.
    int accs(int device, int staff);
    int zoneOf(int device, int staff);

private:
    StartupState m_saved;
};
