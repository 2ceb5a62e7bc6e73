#include "staff/ui/expiredpasshookup.h"

#include <QWidget>

#include "app/appcontext.h"
#include "app/dmscd77.h"
#include "staff/ui/consoleexpiredsync.h"
#include "staff/ui/fmexpiredpasses.h"

ExpiredPassHookup::ExpiredPassHookup(AppContext& context, QWidget* window)
    : QObject(window), m_ctx(context), m_prompt(new TfmExpiredPasses(window)),
      m_sync(std::make_unique<ConsoleExpiredSync>(context.dmf(), context.dm(), window))
{
    m_ctx.dm().setExpiredPassPrompt(m_prompt);
    m_ctx.dm().setExpiredPassSync(m_sync.get());
}

ExpiredPassHookup::~ExpiredPassHookup()
{
    // The window's children go one by one: the module lets go of them first.
    m_ctx.dm().setExpiredPassPrompt(nullptr);
    m_ctx.dm().setExpiredPassSync(nullptr);
}
