#pragma once

#include <QDate>
#include <QList>
#include <QStringList>

class AppContext;
class IFrameHost;
class JournalDataSet;
class QWidget;
class StaffSelection;
struct ControllerAction;
struct StaffAction;
struct JournalPeriod;

// The report menus: each offers its reports in the report choice ("Управление отчетами"), fills
// the chosen layout and prints it or shows it in the preview. Every entry catches its errors
// and shows them.
class EventReports
{
public:
    // Staff register "Печатать": the staff list, the rights, the record cards of the selected
    // persons (or of the current one), the staff by departments; the persons as listed.
    static void printStaff(QWidget* parent, AppContext& context, IFrameHost* host,
                           const StaffSelection& staff);
    // Room-access area, device mode "Печать": the passes of every controller or of the current
    // one.
    static void printDevices(QWidget* parent, AppContext& context, IFrameHost* host,
                             int currentDevice);
    // The two above, as the commands the staff register and the room-access area offer.
    static QList<StaffAction> staffActions();
    static QList<ControllerAction> controllerActions();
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
