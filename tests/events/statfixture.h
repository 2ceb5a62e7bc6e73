#pragma once

#include <memory>

#include "app/appcontext.h"
#include "app/appsettings.h"
#include "app/dmscd77.h"
#include "app/startupstate.h"
#include "events/eventsfixture.h"

// A fresh database with the console's settings, data module and context over it, for the
// work areas of the statistics and the journal's selections; the scripted message service
// answers.
class ConsoleEventsTest : public EventsTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    StartupState m_state;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<TdmSCD77> m_dm;
    std::unique_ptr<AppContext> m_ctx;
};
