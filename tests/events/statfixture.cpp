/*
 * Builds the settings, data module and context the console areas need over the base events
 * database, and installs the scripted message service; TearDown undoes these steps in reverse.
 */
#include "events/statfixture.h"

#include "database/dbengine.h"

void ConsoleEventsTest::SetUp()
{
    EventsTest::SetUp();
    DbEngine::openAlias(QString::fromLatin1(TdmSCD77::MainConnection), QStringLiteral("SCD77"));
    m_settings = std::make_unique<AppSettings>();
    m_dm = std::make_unique<TdmSCD77>(*m_settings, m_state);
    m_ctx = std::make_unique<AppContext>(*m_settings, m_state, *m_dm);
    Msg::install(&m_msg);
}

void ConsoleEventsTest::TearDown()
{
    Msg::install(nullptr);
    m_ctx.reset();
    m_dm.reset();
    EventsTest::TearDown();
}
