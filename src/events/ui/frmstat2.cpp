/*
 * A person statistics area with no upper grid. A bold name label with Previous and Next buttons
 * steps through the caller's list of person ids. For the current person, reloadAll fills counts by
 * day and by device over the period. The current day row then loads that day's events, and the
 * current device row loads the device's events over the period. m_persons and m_person are the
 * shared state: ShowPerson sets the person, reloads, and updates which buttons are enabled.
 */
#include "events/ui/frmstat2.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/appcontext.h"
#include "app/dmscd77.h"
#include "app/startupstate.h"
#include "app/ui/arearegistry.h"
#include "app/ui/slotguard.h"
#include "common/acsmain.h"
#include "common/ui/framehost.h"
#include "events/personstatistics.h"
#include "events/statsettings.h"
#include "events/ui/eventreports.h"
#include "events/ui/statgrid.h"

namespace {

const AreaRegistration reg{[] {
    AreaDescriptor d;
    d.className = QStringLiteral("TfrmStat2");
    d.frameName = QString::fromLatin1(TfrmStat2::FrameName);
    d.needsHealthyDatabase = true;
    // The registry builds the area through this function. Unlike the device area, it registers no
    // controller action.
    d.create = [](QWidget* parent, AppContext& context) -> Tframe0* {
        return new TfrmStat2(context, parent);
    };
    return d;
}()};

using C = StatGrid::Columns;

} // namespace

TfrmStat2::TfrmStat2(AppContext& context, QWidget* parent)
    : StatArea(context, FrameName, AcsMain::FormsStat2, parent)
{
    setTitle(QStringLiteral("Статистика по сотруднику"));
    setTag(TagReports);
    // With no upper widget the main splitter holds only the tabs. loadSizes then sets no height
    // there, and saveSizes takes the tab widget's height instead.
    buildFrame(nullptr);
    auto* line = new QHBoxLayout;
    m_lbStaff = new QLabel(body());
    m_lbStaff->setObjectName(QStringLiteral("lblStaff"));
    QFont bold = m_lbStaff->font();
    bold.setBold(true);
    m_lbStaff->setFont(bold);
    m_btPrev = new QPushButton(QStringLiteral("Предыдущий"), body());
    m_btPrev->setObjectName(QStringLiteral("btPrev"));
    m_btPrev->setShortcut(QKeySequence(Qt::ALT | Qt::Key_PageUp));
    m_btNext = new QPushButton(QStringLiteral("Следующий"), body());
    m_btNext->setObjectName(QStringLiteral("btNext"));
    m_btNext->setShortcut(QKeySequence(Qt::ALT | Qt::Key_PageDown));
    line->addWidget(m_lbStaff, 1);
    line->addWidget(m_btPrev);
    line->addWidget(m_btNext);
    // buildFrame created m_top, so the name line sits under the period label.
    m_top->addLayout(line);

    m_days =
        new StatGrid(QStringLiteral("dgDays"), C{{"EV_DATE", "Дата"}, {"QUANTITY", "Количество"}});
    m_dayEvents =
        new StatGrid(QStringLiteral("dgDayEvents"),
                     C{{"EV_TIME", "Время"}, {"D_NAME", "Устройство"}, {"NAME", "Событие"}});
    m_devices = new StatGrid(QStringLiteral("dgDevices"),
                             C{{"D_NAME", "Устройство"}, {"QUANTITY", "Количество"}});
    m_deviceEvents =
        new StatGrid(QStringLiteral("dgDeviceEvents"),
                     C{{"EV_DATE", "Дата"}, {"EV_TIME", "Время"}, {"NAME", "Событие"}});
    addTab("tsByDate", QStringLiteral("По дням"), m_days, m_dayEvents);
    addTab("tsByDevice", QStringLiteral("По устройсвам"), m_devices, m_deviceEvents);
    setGridChain({m_days, m_dayEvents, m_devices, m_deviceEvents});
    finishUi();
    setTabOrder(m_btPrev, m_btNext);
    setTabOrder(m_btNext, m_tabs);
    setTabOrder(m_tabs, m_days);
    setTabOrder(m_days, m_dayEvents);
    setTabOrder(m_dayEvents, m_devices);
    setTabOrder(m_devices, m_deviceEvents);
    setTabOrder(m_deviceEvents, m_btExport);

    // Previous and Next are not wrapped here because ShowPerson guards its own reload.
    connect(m_btPrev, &QPushButton::clicked, this, [this] { Previous(); });
    connect(m_btNext, &QPushButton::clicked, this, [this] { Next(); });
    connect(m_days, &StatGrid::rowChanged, this, [this] { RunGuarded([&] { dayChanged(); }); });
    connect(m_devices, &StatGrid::rowChanged, this,
            [this] { RunGuarded([&] { deviceChanged(); }); });
    // At construction the list is empty, so indexOf returns -1 and both buttons start disabled.
    updateButtons();
}

TfrmStat2* TfrmStat2::open(IFrameHost& host, const QDate& from, const QDate& to,
                           const QList<int>& persons, int person)
{
    offerPeriod(from, to);
    // As in the device area, a newly created area takes the offered period in FrameInit. Its
    // reloadAll then runs with m_person 0 and only clears the grids.
    auto* f = qobject_cast<TfrmStat2*>(host.ShowFrame(QString::fromLatin1(FrameName)));
    const bool taken = periodTaken();
    if (!f)
        return nullptr;
    // The person's data is read once, with the period in force.
    if (!taken)
        f->setPeriodAndLabel(from, to, StatSettings::personLabel(from, to));
    f->SetPersons(persons, person);
    return f;
}

void TfrmStat2::SetPeriod(const QDate& from, const QDate& to)
{
    RunGuarded([&] {
        setPeriodAndLabel(from, to, StatSettings::personLabel(from, to));
        reloadAll();
    });
}

// A person missing from the list is put at its front. For example, list {5,7} with person 9
// becomes {9,5,7}: 9 is shown, Previous is disabled and Next is enabled. A person of 0 shows the
// first entry, or 0 when the list is empty, because value(0) then gives 0.
void TfrmStat2::SetPersons(const QList<int>& persons, int person)
{
    m_persons = persons;
    if (person > 0 && !m_persons.contains(person))
        m_persons.prepend(person);
    ShowPerson(person > 0 ? person : m_persons.value(0));
}

void TfrmStat2::ShowPerson(int person)
{
    m_person = person;
    // updateButtons still runs after a failed reload, because the guard catches the error.
    RunGuarded([&] { reloadAll(); });
    updateButtons();
}

void TfrmStat2::Previous()
{
    // indexOf gives -1 when the person is not in the list, and then nothing happens.
    const int at = m_persons.indexOf(m_person);
    if (at > 0)
        ShowPerson(m_persons[at - 1]);
}

void TfrmStat2::Next()
{
    const int at = m_persons.indexOf(m_person);
    // On the last entry, at + 1 equals size(), so Next does nothing.
    if (at >= 0 && at + 1 < m_persons.size())
        ShowPerson(m_persons[at + 1]);
}

void TfrmStat2::updateButtons()
{
    const int at = m_persons.indexOf(m_person);
    m_btPrev->setEnabled(at > 0);
    m_btNext->setEnabled(at >= 0 && at + 1 < m_persons.size());
}

void TfrmStat2::reloadAll()
{
    m_lbPeriod->setText(StatSettings::personLabel(m_from, m_to));
    // With no person, the label and both count grids are cleared, and no query runs.
    if (m_person <= 0) {
        m_lbStaff->clear();
        m_days->clear();
        m_devices->clear();
        return;
    }
    const QSqlDatabase db = m_ctx.dm().mainDb();
    m_lbStaff->setText(PersonStatistics::title(db, m_person));
    m_days->load(db, PersonStatistics::days(m_person, m_from, m_to));
    m_devices->load(db, PersonStatistics::devices(m_person, m_from, m_to));
}

void TfrmStat2::dayChanged()
{
    const QVariant day = m_days->current(QStringLiteral("EV_DATE"));
    if (!day.isValid() || m_person <= 0) {
        m_dayEvents->clear();
        return;
    }
    m_dayEvents->load(m_ctx.dm().mainDb(), PersonStatistics::dayEvents(m_person, day.toDate()));
}

void TfrmStat2::deviceChanged()
{
    // A missing DEVICE value or no person clears the device's event list.
    const QVariant device = m_devices->current(QStringLiteral("DEVICE"));
    if (!device.isValid() || m_person <= 0) {
        m_deviceEvents->clear();
        return;
    }
    // The device's events span the whole period, while dayEvents covers a single date.
    m_deviceEvents->load(m_ctx.dm().mainDb(),
                         PersonStatistics::deviceEvents(m_person, device.toInt(), m_from, m_to));
}

void TfrmStat2::Print()
{
    const int id = currentPerson();
    // Prints nothing when no person is shown.
    if (id > 0)
        EventReports::printPerson(this, m_ctx, host(), id, m_from, m_to);
}
