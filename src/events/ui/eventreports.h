#pragma once

#include <QDate>
#include <QStringList>

class AppContext;
class IFrameHost;
class JournalDataSet;
class QWidget;
class TfrmDevice;
class TfrmStaff;
struct JournalPeriod;

// The report menus: each offers its reports in the report choice ("Управление отчетами"), fills
// the chosen layout and prints it or shows it in the preview. Every entry catches its errors
// and shows them.
class EventReports
{
public:
    // Staff register "Печатать": the staff list, the rights, the record cards of the selected
    // persons (or of the current one), the staff by departments.
    static void printStaff(TfrmStaff& area);
    // Room-access area, device mode "Печать": the passes of every controller or of the current
    // one.
    static void printDevices(TfrmDevice& area);
    // Journal "Печать": by controller or by date, for the journal's period and filter.
    static void printJournal(QWidget* parent, AppContext& context, IFrameHost* host,
                             const JournalPeriod& period, const JournalDataSet& journal);
    // Controller statistics "Печать": "По дате" or "По типу события".
    static void printController(QWidget* parent, AppContext& context, IFrameHost* host, int device,
                                const QDate& from, const QDate& to);
    // Person statistics "Печать": "Отчет по датам" or "Отчет по устройствам".
    static void printPerson(QWidget* parent, AppContext& context, IFrameHost* host, int staff,
                            const QDate& from, const QDate& to);

    // The names the staff register offers, with `selected` persons selected.
    static QStringList staffReportNames(int selected);
};
