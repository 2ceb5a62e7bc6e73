/*
 * Prints the operator list: run() checks the rights and the database, reads the operators, and
 * builds the report into a helper object that is kept as a child of the main window. That helper
 * is reused on later runs, and its report is replaced each time, so the preview that the host
 * shows always has a live report behind it.
 */
#include "admin/ui/operatorlistprint.h"

#include <QWidget>

#include "admin/ui/operatorlistreport.h"
#include "app/appcontext.h"
#include "app/appsettings.h"
#include "app/dmscd77.h"
#include "app/operators.h"
#include "app/startupstate.h"
#include "common/messageservice.h"
#include "common/ui/framehost.h"
#include "common/ui/reportengine.h"
#include "database/dberror.h"

// Parented to the window, so the window's destruction also destroys this object and its report.
OperatorListPrint::OperatorListPrint(QWidget* window) : QObject(window) {}

OperatorListPrint::~OperatorListPrint() = default;

void OperatorListPrint::run(AppContext& context, IFrameHost& host, QWidget* window)
{
    const StartupState& state = context.state();
    // Operators and their rights are the administrator's business.
    if (!state.right(TagAdmin) || !state.DbAvailable || !context.dm().mainDb().isOpen()) {
        Msg::information(QStringLiteral("У Вас НЕТ ДОСТУПА к данной подсистеме"));
        return;
    }
    QList<OperatorRecord> list;
    try {
        Operators ops(context.dm().mainDb());
        ops.GetZNList();
        list = ops.list();
    } catch (const DbError&) {
        Msg::error(QStringLiteral("Список пользователей недоступен"));
        return;
    }
    // Looks only at direct children of the window. At most one helper is created per window.
    auto* self = window->findChild<OperatorListPrint*>(QString(), Qt::FindDirectChildrenOnly);
    if (!self)
        self = new OperatorListPrint(window);
    // Assigning a new report destroys the one built by the previous run.
    self->m_report = std::make_unique<ReportEngine>();
    OperatorListReport::fill(*self->m_report, list, context.settings().ownerName());
    // The host receives a raw pointer. The report stays owned by the helper.
    host.ShowReportPreview(self->m_report.get());
}
