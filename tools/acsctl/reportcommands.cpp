/*
 * Implements the report command, which renders one named report to a PDF file. kinds() maps each
 * name to a title, a set of flags for the options it needs, and a fill function. report parses the
 * options, checks each one against those flags and refuses options the kind does not take, then
 * builds a ReportRequest. Inside withAliasDatabase the fill function draws into a ReportEngine,
 * which then writes the PDF. The command is also registered through GuiCommandRegistration.
 */
#include <QFileInfo>
#include <QHash>
#include <functional>

#include "app/appsettings.h"
#include "command.h"
#include "commandsupport.h"
#include "common/reportengine.h"
#include "events/eventjournal.h"
#include "events/filtererror.h"
#include "events/filterexpr.h"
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

// report NAME [--from D --to D] [--filter TEXT] [--staff ID] [--device ID] --pdf FILE: a printed
// report written to PDF, for scheduled mailing.
namespace {

const QString Connection = QStringLiteral("acsctl-report");
const QString Usage = QStringLiteral("usage: acsctl report NAME [--from D --to D] "
                                     "[--filter TEXT] [--staff ID] [--device ID] --pdf FILE");

struct Kind
{
    // The flags are combined with OR; for example, Period | Filter is 9.
    enum Needs { None = 0, Period = 1, Staff = 2, Device = 4, Filter = 8 };
    QString title;
    int needs = None; // what must be given
    std::function<QString(ReportEngine&, const ReportData&, const ReportRequest&)> fill;
};

const QHash<QString, Kind>& kinds()
{
    // The table is built once, on the first call.
    static const QHash<QString, Kind> k{
        {QStringLiteral("staff-list"),
         {QStringLiteral("Список сотрудников"), Kind::None, &TqrRep23::fill}},
        {QStringLiteral("staff-rights"),
         {QStringLiteral("Права доступа сотрудников"), Kind::None, &TqrRep21::fill}},
        {QStringLiteral("staff-departments"),
         {QStringLiteral("Список сотрудников по отделам"), Kind::None, &TqrRep24::fill}},
        {QStringLiteral("staff-card"), {QString(), Kind::Staff, &TqrRep3::fill}},
        {QStringLiteral("access"), {QString(), Kind::None, &TqrRep2::fill}},
        {QStringLiteral("journal-devices"),
         {QString(), Kind::Period | Kind::Filter, &TqrREP4::fill}},
        {QStringLiteral("journal-dates"),
         {QString(), Kind::Period | Kind::Filter, &TqrRep41::fill}},
        {QStringLiteral("person-dates"), {QString(), Kind::Period | Kind::Staff, &TqrRep5::fill}},
        {QStringLiteral("person-devices"),
         {QString(), Kind::Period | Kind::Staff, &TqrRep51::fill}},
        {QStringLiteral("device-dates"), {QString(), Kind::Period | Kind::Device, &TqrREP6::fill}},
        {QStringLiteral("device-events"),
         {QString(), Kind::Period | Kind::Device, &TqrRep61::fill}},
    };
    return k;
}

int report(const QStringList& args)
{
    QString name, from, to, filter, pdf, staff, device;
    // The six value options take the next argument, and a repeated option overwrites its value.
    // The first bare word becomes the name. A second bare word, an unknown flag, or a value option
    // with nothing after it is a usage error.
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if ((a == QLatin1String("--from") || a == QLatin1String("--to") ||
             a == QLatin1String("--filter") || a == QLatin1String("--pdf") ||
             a == QLatin1String("--staff") || a == QLatin1String("--device")) &&
            i + 1 < args.size()) {
            const QString v = args[++i];
            if (a == QLatin1String("--from"))
                from = v;
            else if (a == QLatin1String("--to"))
                to = v;
            else if (a == QLatin1String("--filter"))
                filter = v;
            else if (a == QLatin1String("--staff"))
                staff = v;
            else if (a == QLatin1String("--device"))
                device = v;
            else
                pdf = v;
        } else if (!a.startsWith(QLatin1String("--")) && name.isEmpty()) {
            name = a;
        } else {
            err(Usage);
            return 2;
        }
    }
    const auto kind = kinds().constFind(name);
    // When the name is unknown or missing, or --pdf is absent, the usage line is followed by the
    // report names in sorted order.
    if (kind == kinds().cend() || pdf.isEmpty()) {
        err(Usage);
        QStringList names = kinds().keys();
        names.sort();
        err(QStringLiteral("reports: ") + names.join(QStringLiteral(", ")));
        return 2;
    }
    ReportRequest request;
    request.title = kind->title;
    // An identifier is a positive number; the card report takes one person.
    auto id = [](const QString& text) {
        bool ok = false;
        const int v = text.toInt(&ok);
        return ok && v > 0 ? v : -1;
    };
    if ((kind->needs & Kind::Staff) && id(staff) < 0) {
        err(QStringLiteral("Отчет ") + name + QStringLiteral(" требует --staff ID"));
        return 2;
    }
    if ((kind->needs & Kind::Device) && id(device) < 0) {
        err(QStringLiteral("Отчет ") + name + QStringLiteral(" требует --device ID"));
        return 2;
    }
    // access is the one kind that accepts --device without requiring it.
    if (!device.isEmpty() && !(kind->needs & Kind::Device) && name != QLatin1String("access")) {
        err(QStringLiteral("Отчет ") + name + QStringLiteral(" не принимает --device"));
        return 2;
    }
    // For access, an invalid device number such as "x" is rejected here.
    if (!device.isEmpty()) {
        request.deviceId = id(device);
        if (request.deviceId < 0) {
            err(QStringLiteral("Неверный номер устройства: ") + device);
            return 2;
        }
    }
    if (kind->needs & Kind::Staff) {
        request.staffId = id(staff);
        // A staff report receives its single id both as staffId and as a one-element list.
        request.staffIds = {request.staffId};
    } else if (!staff.isEmpty()) {
        err(QStringLiteral("Отчет ") + name + QStringLiteral(" не принимает --staff"));
        return 2;
    }
    if (kind->needs & Kind::Period) {
        // A period report needs both ends of the period.
        if (from.isEmpty() || to.isEmpty()) {
            err(Usage);
            return 2;
        }
        if (!periodArguments(from, to, request.from, request.to))
            return 2;
        // For period reports, the kind's fixed title is replaced by a title built from the parsed
        // period.
        request.title = JournalPeriod{request.from, request.to}.reportTitle();
    } else if (!from.isEmpty() || !to.isEmpty()) {
        err(QStringLiteral("Отчет ") + name + QStringLiteral(" не принимает период"));
        return 2;
    }
    if (kind->needs & Kind::Filter) {
        try {
            // The filter is parsed against the journal's fields, even when the filter text is
            // empty.
            request.filter = FilterExpr::parse(filter, EventJournal::fields());
        } catch (const FilterError& e) {
            // A report never prints unfiltered when its filter cannot apply.
            err(QStringLiteral("Не удалось применить фильтр: ") + e.detail());
            return 2;
        }
    } else if (!filter.isEmpty()) {
        err(QStringLiteral("Отчет ") + name + QStringLiteral(" не принимает фильтр"));
        return 2;
    }
    request.owner = AppSettings().ownerName();
    return withAliasDatabase(Connection, [&](const QSqlDatabase& db) {
        ReportEngine engine;
        // A non-empty return value is a refusal. Its CRLF breaks become ": " so that it prints on
        // one line.
        const QString refusal = kind->fill(engine, ReportData(db), request);
        if (!refusal.isEmpty()) {
            err(QString(refusal).replace(QStringLiteral("\r\n"), QStringLiteral(": ")));
            return 1;
        }
        if (!engine.writePdf(pdf)) {
            err(QStringLiteral("Не удалось записать файл ") + pdf);
            return 1;
        }
        // The output reports the absolute PDF path together with the engine's row and page counts.
        out(QStringLiteral("Отчет записан: %1 (строк: %2, страниц: %3)")
                .arg(QFileInfo(pdf).absoluteFilePath())
                .arg(engine.rowCount())
                .arg(engine.pages().size()));
        return 0;
    });
}

const CommandRegistration registration(
    {QStringLiteral("report"),
     QStringLiteral("report NAME [--from D --to D] [--filter TEXT] [--staff ID] [--device ID] "
                    "--pdf FILE   a printed report as PDF (staff-list, staff-rights, "
                    "staff-departments, staff-card, access, journal-devices, journal-dates, "
                    "person-dates, person-devices, device-dates, device-events)"),
     report});
// It paints its pages.
const GuiCommandRegistration painting(QStringLiteral("report"));

} // namespace
