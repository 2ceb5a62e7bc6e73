/*
 * A device statistics area. The upper grid counts each controller's events in the period, with and
 * without a pass. Its current row drives two tabs, events by day and events by kind, and each
 * tab's count grid drives an event list beside it. A change of device reloads the day and kind
 * counts, while a change of day or kind reloads that tab's event list. The static open functions
 * go through StatArea's period offer, so an area shown for the first time takes the caller's
 * period. The file also registers the area with a statistics action for controllers.
 */
#include "events/ui/frmstat1.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include "app/appcontext.h"
#include "app/dmscd77.h"
#include "app/startupstate.h"
#include "app/ui/arearegistry.h"
#include "app/ui/slotguard.h"
#include "common/acsmain.h"
#include "common/ui/framehost.h"
#include "events/devicestatistics.h"
#include "events/statsettings.h"
#include "events/ui/eventreports.h"
#include "events/ui/statgrid.h"

namespace {

// Runs at static initialization. It tells the registry how to create the area and that the area
// needs a healthy database.
const AreaRegistration reg{[] {
    AreaDescriptor d;
    d.className = QStringLiteral("TfrmStat1");
    d.frameName = QString::fromLatin1(TfrmStat1::FrameName);
    d.needsHealthyDatabase = true;
    // The access area's device mode "Статистика": this area on its current controller.
    ControllerAction statistics;
    statistics.slot = ActionSlot::DeviceStatistics;
    statistics.objectName = QStringLiteral("deviceStatistics");
    // The action ignores the context and the parent widget. When no frame host is given, nothing
    // opens.
    statistics.run = [](AppContext&, IFrameHost* host, int deviceId, QWidget*) {
        if (host)
            TfrmStat1::open(*host, deviceId);
    };
    d.controllerActions = {statistics};
    d.create = [](QWidget* parent, AppContext& context) -> Tframe0* {
        return new TfrmStat1(context, parent);
    };
    return d;
}()};

using C = StatGrid::Columns;

} // namespace

TfrmStat1::TfrmStat1(AppContext& context, QWidget* parent)
    : StatArea(context, FrameName, AcsMain::FormsStat1, parent)
{
    setTitle(QStringLiteral("Статистика по устройствам"));
    setTag(TagReports);
    // This grid is parented to body() and becomes the splitter's upper part through buildFrame.
    // The grids below have no parent until addTab puts them into the tab splitters.
    m_devices = new StatGrid(QStringLiteral("dgDevices"),
                             C{{"D_NAME", "Помещение"},
                               {"BY_CARD", "По пропуску"},
                               {"NO_CARD", "Без пропуска"},
                               {"TOTAL", "Всего"}},
                             body());
    buildFrame(m_devices);
    m_days =
        new StatGrid(QStringLiteral("dgDays"), C{{"EV_DATE", "Дата"}, {"QUANTITY", "Количество"}});
    m_dayEvents = new StatGrid(QStringLiteral("dgDayEvents"), C{{"EV_TIME", "Время"},
                                                                {"NAME", "Событие"},
                                                                {"NCARD", "Пропуск №"},
                                                                {"FCARD", "Семейство"},
                                                                {"STAFF_NAME", "Сотрудник"}});
    m_kinds =
        new StatGrid(QStringLiteral("dgKinds"), C{{"NAME", "Событие"}, {"QUANTITY", "Количество"}});
    m_kindEvents = new StatGrid(QStringLiteral("dgKindEvents"), C{{"EV_DATE", "Дата"},
                                                                  {"EV_TIME", "Время"},
                                                                  {"FCARD", "Серия"},
                                                                  {"NCARD", "Пропуска №"},
                                                                  {"STAFF_NAME", "Сотрудник"}});
    addTab("tsByDate", QStringLiteral("По дате"), m_days, m_dayEvents);
    addTab("tsByEvent", QStringLiteral("По типу события"), m_kinds, m_kindEvents);
    // The chain order sets the Enter and Escape navigation in StatArea. For example, on "По дате"
    // Enter moves from devices to days to dayEvents, and the kind grids are skipped while their
    // tab is hidden.
    setGridChain({m_devices, m_days, m_dayEvents, m_kinds, m_kindEvents});
    // Must come after setGridChain, because finishUi installs the event filter only on the grids
    // of the chain.
    finishUi();
    setTabOrder(m_devices, m_tabs);
    setTabOrder(m_tabs, m_days);
    setTabOrder(m_days, m_dayEvents);
    setTabOrder(m_dayEvents, m_kinds);
    setTabOrder(m_kinds, m_kindEvents);
    setTabOrder(m_kindEvents, m_btExport);

    connect(m_devices, &StatGrid::rowChanged, this,
            [this] { RunGuarded([&] { deviceChanged(); }); });
    connect(m_days, &StatGrid::rowChanged, this, [this] { RunGuarded([&] { dayChanged(); }); });
    connect(m_kinds, &StatGrid::rowChanged, this, [this] { RunGuarded([&] { kindChanged(); }); });
}

TfrmStat1* TfrmStat1::open(IFrameHost& host, const QDate& from, const QDate& to, int device)
{
    // The offer is made before ShowFrame, so a newly created area picks up the period in its
    // FrameInit.
    offerPeriod(from, to);
    auto* f = qobject_cast<TfrmStat1*>(host.ShowFrame(QString::fromLatin1(FrameName)));
    // An area open before keeps its period until now.
    const bool taken = periodTaken();
    if (!f)
        return nullptr;
    if (!taken)
        f->SetPeriod(from, to);
    // A device of 0 or below leaves the grid where it is.
    if (device > 0)
        f->ShowDevice(device);
    return f;
}

TfrmStat1* TfrmStat1::open(IFrameHost& host, int device)
{
    auto* f = qobject_cast<TfrmStat1*>(host.ShowFrame(QString::fromLatin1(FrameName)));
    if (f && device > 0)
        f->ShowDevice(device);
    return f;
}

void TfrmStat1::SetPeriod(const QDate& from, const QDate& to)
{
    RunGuarded([&] {
        setPeriodAndLabel(from, to, StatSettings::deviceLabel(from, to));
        reloadAll();
    });
}

// Refreshes the label from m_from and m_to, because FrameInit can set the period without a label.
void TfrmStat1::reloadAll()
{
    m_lbPeriod->setText(StatSettings::deviceLabel(m_from, m_to));
    // The current controller is read before load replaces the rows, and it is selected again by
    // its DEVICE value afterwards.
    const int keep = currentDevice();
    m_devices->load(m_ctx.dm().mainDb(), DeviceStatistics::devices(m_from, m_to));
    if (keep > 0)
        m_devices->select(QStringLiteral("DEVICE"), keep);
}

void TfrmStat1::ShowDevice(int device)
{
    RunGuarded([&] { m_devices->select(QStringLiteral("DEVICE"), device); });
}

int TfrmStat1::currentDevice() const
{
    const QVariant v = m_devices->current(QStringLiteral("DEVICE"));
    // Returns 0 when the grid has no current value, and every caller treats 0 or below as no
    // controller.
    return v.isValid() ? v.toInt() : 0;
}

void TfrmStat1::deviceChanged()
{
    const int device = currentDevice();
    // With no controller, both count grids are emptied instead of being queried with device 0.
    if (device <= 0) {
        m_days->clear();
        m_kinds->clear();
        return;
    }
    const QSqlDatabase db = m_ctx.dm().mainDb();
    // Both count grids use the area's whole period for the current controller.
    m_days->load(db, DeviceStatistics::days(device, m_from, m_to));
    m_kinds->load(db, DeviceStatistics::eventKinds(device, m_from, m_to));
}

void TfrmStat1::dayChanged()
{
    // The day's events are read for that single date, not for the whole period.
    const QVariant day = m_days->current(QStringLiteral("EV_DATE"));
    if (!day.isValid() || currentDevice() <= 0) {
        m_dayEvents->clear();
        return;
    }
    m_dayEvents->load(m_ctx.dm().mainDb(),
                      DeviceStatistics::dayEvents(currentDevice(), day.toDate()));
}

void TfrmStat1::kindChanged()
{
    // An empty or unpositioned kind grid has no EV_CODE to pass, so the event list is cleared. The
    // code is passed on as a QVariant without an isValid check.
    if (m_kinds->rows() == 0 || !m_kinds->currentIndex().isValid() || currentDevice() <= 0) {
        m_kindEvents->clear();
        return;
    }
    m_kindEvents->load(m_ctx.dm().mainDb(),
                       DeviceStatistics::kindEvents(currentDevice(),
                                                    m_kinds->current(QStringLiteral("EV_CODE")),
                                                    m_from, m_to));
}

void TfrmStat1::Print()
{
    const int id = currentDevice();
    // Prints nothing when no controller is current.
    if (id > 0)
        EventReports::printController(this, m_ctx, host(), id, m_from, m_to);
}
