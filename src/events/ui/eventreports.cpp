/*
 * Drives the printed reports from the staff list, the controller list, the journal and the
 * statistics. Each entry point asks through the shared TfrmSelRep dialog which report to make and
 * whether to preview or print it. It then builds a ReportRequest and passes a fill function to
 * run. run fills a named layout that layout() keeps for the program's life, using ReportData over
 * the main database. A non-empty string returned by the filler is shown as a message instead of a
 * report. guarded wraps every entry point, so a std::exception becomes an error message.
 */
#include "events/ui/eventreports.h"

#include <QHash>
#include <QPrinter>
#include <exception>
#include <functional>
#include <memory>

#include "app/appcontext.h"
#include "app/appsettings.h"
#include "app/dmscd77.h"
#include "app/staffselection.h"
#include "app/ui/areadescriptor.h"
#include "common/messageservice.h"
#include "common/reportengine.h"
#include "common/ui/framehost.h"
#include "common/ui/frmselrep.h"
#include "common/ui/reportprintersetup.h"
#include "events/journaldataset.h"
#include "events/journalperiod.h"
#include "events/qrrep2.h"
#include "events/qrrep21.h"
#include "events/qrrep23.h"
#include "events/qrrep24.h"
#include "events/qrrep3.h"
#include "events/qrrep4.h"
#include "events/qrrep41.h"
#include "events/qrrep5.h"
#include "events/qrrep51.h"
#include "events/qrrep6.h"
#include "events/qrrep61.h"
#include "events/reportdata.h"
#include "events/reportlayout.h"

namespace {

using Filler = std::function<QString(ReportEngine&, const ReportData&, const ReportRequest&)>;

// The layouts are made once and reused; the preview shows one of them until the next report.
ReportEngine& layout(const QString& name)
{
    // Each name gets one engine for the rest of the program. The engines are held by shared_ptr,
    // so their addresses stay fixed when the hash grows, and a reference handed to the preview
    // stays valid.
    static QHash<QString, std::shared_ptr<ReportEngine>> layouts;
    auto& slot = layouts[name];
    if (!slot)
        slot = std::make_shared<ReportEngine>();
    return *slot;
}

// Asks which report; -1 when cancelled.
int choose(QWidget* parent, const QStringList& names, TfrmSelRep::Output* output)
{
    // The dialog is a single shared instance, so its report list is cleared before each use.
    TfrmSelRep& dialog = TfrmSelRep::instance();
    dialog.clear();
    for (const QString& n : names)
        dialog.addReport(n);
    // The dialog is attached to the parent's window only while it runs. It is detached afterwards,
    // so the shared dialog does not stay tied to that window.
    if (parent)
        dialog.setParent(parent->window(), dialog.windowFlags());
    const int result = dialog.exec();
    dialog.setParent(nullptr, dialog.windowFlags());
    // output is written only when the dialog is accepted. Callers must check the index before
    // reading it, as offerTwo and printStaff do.
    if (result != QDialog::Accepted)
        return -1;
    *output = dialog.output();
    return dialog.reportIndex();
}

// Fills the layout and prints it or shows it in the preview.
void run(AppContext& context, IFrameHost* host, const QString& name, const Filler& fill,
         ReportRequest request, TfrmSelRep::Output output)
{
    // The owner always comes from the settings at run time and overrides any owner set in the
    // request.
    request.owner = context.settings().ownerName();
    ReportEngine& report = layout(name);
    // The filler works on the cached layout, so the filled engine stays in place for the preview
    // after run returns.
    const QString refusal = fill(report, ReportData(context.dm().mainDb()), request);
    if (!refusal.isEmpty()) {
        Msg::information(refusal);
        return;
    }
    // Without a host, a preview request ends here silently.
    if (output == TfrmSelRep::Output::Preview) {
        if (host)
            host->ShowReportPreview(&report);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    // A false return from ReportPrinterSetup::apply ends the run without preparing or printing.
    if (!ReportPrinterSetup::apply(printer, report))
        return;
    // prepare runs before print, only on the printing path. The preview receives the engine as the
    // filler left it.
    report.prepare();
    if (!report.print(&printer))
        Msg::error(QStringLiteral("Не удалось напечатать отчет"));
}

// Runs a menu entry, showing what goes wrong.
void guarded(const std::function<void()>& body)
{
    // Only std::exception is caught; anything else thrown passes out of guarded.
    try {
        body();
    } catch (const std::exception& e) {
        Msg::error(QStringLiteral("Не удалось подготовить отчет\r\n") +
                   QString::fromUtf8(e.what()));
    }
}

// Offers two reports and runs the chosen one.
void offerTwo(QWidget* parent, AppContext& context, IFrameHost* host, const QStringList& names,
              const ReportRequest& request, const QString& first, const Filler& fillFirst,
              const QString& second, const Filler& fillSecond)
{
    TfrmSelRep::Output output;
    const int index = choose(parent, names, &output);
    // A cancelled dialog gives -1, which matches neither branch, so nothing runs.
    if (index == 0)
        run(context, host, first, fillFirst, request, output);
    else if (index == 1)
        run(context, host, second, fillSecond, request, output);
}

} // namespace

QStringList EventReports::staffReportNames(int selected)
{
    // The order of the names must match the case numbers in printStaff. The third name depends on
    // the count: 3 gives "(выбрано - 3)", and 0 or 1 gives the singular title.
    return {QStringLiteral("Список сотрудников"), QStringLiteral("Права доступа сотрудников"),
            selected > 1
                ? QStringLiteral("Учетные карточки сотрудников  (выбрано - %1)").arg(selected)
                : QStringLiteral("Учетная карточка сотрудника"),
            QStringLiteral("Сотрудники по отделам")};
}

void EventReports::printStaff(QWidget* parent, AppContext& context, IFrameHost* host,
                              const StaffSelection& staff)
{
    guarded([&] {
        // The persons as the list shows them: its narrowing and its order.
        const QList<int> listed = staff.listed();
        // An empty list shows no dialog at all.
        if (listed.isEmpty())
            return;
        QList<int> selected = staff.selected();
        // With fewer than two persons selected, the card report covers just the current person.
        if (selected.size() < 2)
            selected = {staff.current()};
        TfrmSelRep::Output output;
        const int index = choose(parent, staffReportNames(int(selected.size())), &output);
        ReportRequest request;
        // Reports 0, 1 and 3 cover every listed person in the list's order. Only the card report
        // uses the selection instead.
        request.staffIds = listed;
        switch (index) {
        case 0:
            request.title = QStringLiteral("Список сотрудников");
            run(context, host, QStringLiteral("TqrRep23"), &TqrRep23::fill, request, output);
            break;
        case 1:
            request.title = QStringLiteral("Права доступа сотрудников");
            run(context, host, QStringLiteral("TqrRep21"), &TqrRep21::fill, request, output);
            break;
        case 2:
            // The card report gets no title here, so its request.title stays empty.
            request.staffIds = selected;
            run(context, host, QStringLiteral("TqrRep3"), &TqrRep3::fill, request, output);
            break;
        case 3:
            request.title = QStringLiteral("Список сотрудников по отделам");
            run(context, host, QStringLiteral("TqrRep24"), &TqrRep24::fill, request, output);
            break;
        default:
            break;
        }
    });
}

void EventReports::printDevices(QWidget* parent, AppContext& context, IFrameHost* host,
                                int currentDevice)
{
    guarded([&] {
        TfrmSelRep::Output output;
        const int index = choose(parent,
                                 {QStringLiteral("Отчет по всем устройствам"),
                                  QStringLiteral("Отчет по выделенному устройству")},
                                 &output);
        if (index < 0)
            return;
        ReportRequest request;
        // Index 0 sends 0, meaning every controller. Index 1 sends the current controller, and a
        // missing one (zero or below) ends the run silently.
        request.deviceId = index == 1 ? currentDevice : 0;
        if (index == 1 && request.deviceId <= 0)
            return;
        run(context, host, QStringLiteral("TqrRep2"), &TqrRep2::fill, request, output);
    });
}

// The lambda reorders the host's arguments into printStaff's parameter order.
QList<StaffAction> EventReports::staffActions()
{
    StaffAction print;
    print.slot = ActionSlot::StaffPrint;
    print.objectName = QStringLiteral("staffReports");
    print.run = [](AppContext& context, IFrameHost* host, const StaffSelection& staff,
                   QWidget* parent) { printStaff(parent, context, host, staff); };
    return {print};
}

QList<ControllerAction> EventReports::controllerActions()
{
    ControllerAction print;
    print.slot = ActionSlot::DevicePrint;
    print.objectName = QStringLiteral("deviceReports");
    print.run = [](AppContext& context, IFrameHost* host, int deviceId, QWidget* parent) {
        printDevices(parent, context, host, deviceId);
    };
    return {print};
}

void EventReports::printJournal(QWidget* parent, AppContext& context, IFrameHost* host,
                                const JournalPeriod& period, const JournalDataSet& journal)
{
    guarded([&] {
        ReportRequest request;
        request.title = period.reportTitle();
        request.from = period.from;
        request.to = period.to;
        // The rows the journal shows: its parsed filter, or none when it is off.
        request.filter = journal.activeFilter();
        // Index 0 of the dialog runs TqrREP4 and index 1 runs TqrRep41, matching the order of the
        // two names.
        offerTwo(parent, context, host,
                 {QStringLiteral("Отчет по помещениям"), QStringLiteral("Отчет по дате")}, request,
                 QStringLiteral("TqrREP4"), &TqrREP4::fill, QStringLiteral("TqrRep41"),
                 &TqrRep41::fill);
    });
}

void EventReports::printController(QWidget* parent, AppContext& context, IFrameHost* host,
                                   int device, const QDate& from, const QDate& to)
{
    guarded([&] {
        ReportRequest request;
        // The device id is passed through as given, with no check like the one in printDevices.
        request.deviceId = device;
        request.from = from;
        request.to = to;
        offerTwo(parent, context, host,
                 {QStringLiteral("По дате"), QStringLiteral("По типу события")}, request,
                 QStringLiteral("TqrREP6"), &TqrREP6::fill, QStringLiteral("TqrRep61"),
                 &TqrRep61::fill);
    });
}

void EventReports::printPerson(QWidget* parent, AppContext& context, IFrameHost* host, int staff,
                               const QDate& from, const QDate& to)
{
    guarded([&] {
        ReportRequest request;
        request.staffId = staff;
        request.from = from;
        request.to = to;
        // As in the other two-report entries, the first name maps to TqrRep5 and the second to
        // TqrRep51.
        offerTwo(parent, context, host,
                 {QStringLiteral("Отчет по датам"), QStringLiteral("Отчет по устройствам")},
                 request, QStringLiteral("TqrRep5"), &TqrRep5::fill, QStringLiteral("TqrRep51"),
                 &TqrRep51::fill);
    });
}
