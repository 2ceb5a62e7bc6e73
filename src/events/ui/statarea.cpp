/*
 * The common base of the statistics areas. It builds a period label, a vertical splitter with an
 * optional upper widget over a tab widget of count and event splitters, and the Export and Print
 * buttons. A process-wide offer hands a period from open() to the FrameInit of a newly created
 * area; otherwise the period comes from the settings. New events or a switched database mark the
 * area stale, so it reloads at once if active or else on its next activation. The grid chain gives
 * Enter and Escape navigation, and splitter sizes are loaded in FrameInit and saved in FrameDone.
 */
#include "events/ui/statarea.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/appcontext.h"
#include "app/appsettings.h"
#include "app/ui/slotguard.h"
#include "common/ui/gridhelpers.h"
#include "events/statsettings.h"
#include "events/ui/statgrid.h"

namespace {
// A single period waiting for an area; open means nothing has consumed it yet.
struct Offer
{
    QDate from, to;
    bool open = false;
};
Offer& offer()
{
    static Offer o;
    return o;
}
} // namespace

void StatArea::offerPeriod(const QDate& from, const QDate& to)
{
    // Replaces any earlier offer that was never consumed.
    offer() = {from, to, true};
}

bool StatArea::periodTaken()
{
    // Returns true when the offer was already consumed or none was made. The offer is closed in
    // either case.
    const bool taken = !offer().open;
    offer().open = false;
    return taken;
}

StatArea::StatArea(AppContext& context, const char* frameName,
                   const SettingValue<QString>& sizesKey, QWidget* parent)
    : Tframe0(parent), m_ctx(context), m_today([] { return QDate::currentDate(); }),
      m_sizesKey(sizesKey)
{
    setObjectName(QString::fromLatin1(frameName));
    // New events, or another database: the counts are read again, at once when the area is in
    // front, else when it comes forward.
    for (auto signal : {&AppContext::eventsStored, &AppContext::databaseChanged})
        connect(&m_ctx, signal, this, [this] {
            // The flag is set before FrameActivate, because FrameActivate reloads only a stale
            // area.
            m_stale = true;
            if (isActive())
                FrameActivate();
        });
    // The grids' queries go before their connection does; they are read again when the area
    // is next in front.
    connect(&m_ctx, &AppContext::databaseClosing, this, [this] {
        for (StatGrid* grid : findChildren<StatGrid*>()) {
            // Blocking signals keeps each grid's rowChanged handlers from querying the closing
            // database while the grid is cleared.
            const QSignalBlocker quiet(grid);
            grid->clear();
        }
        m_stale = true;
    });
}

void StatArea::FrameActivate()
{
    Tframe0::FrameActivate();
    if (m_stale) {
        // The flag is reset before the reload, so a reload that fails is not retried until the
        // next change.
        m_stale = false;
        RunGuarded([&] { reloadAll(); });
    }
}

void StatArea::buildFrame(QWidget* upper)
{
    auto* v = new QVBoxLayout(body());
    m_top = new QVBoxLayout;
    m_lbPeriod = new QLabel(body());
    m_lbPeriod->setObjectName(QStringLiteral("lbPeriod"));
    m_top->addWidget(m_lbPeriod);
    v->addLayout(m_top);

    m_splitter = new QSplitter(Qt::Vertical, body());
    m_splitter->setObjectName(QStringLiteral("spStat"));
    m_splitter->setChildrenCollapsible(false);
    // Without an upper widget the splitter holds only the tabs, so its count is 1. loadSizes and
    // saveSizes test for this.
    if (upper)
        m_splitter->addWidget(upper);
    m_tabs = new QTabWidget(m_splitter);
    m_tabs->setObjectName(QStringLiteral("pcStat"));
    m_splitter->addWidget(m_tabs);
    v->addWidget(m_splitter, 1);

    auto* bottom = new QHBoxLayout;
    m_btExport = new QPushButton(QStringLiteral("Экспорт"), body());
    m_btExport->setObjectName(QStringLiteral("btExport"));
    m_btPrint = new QPushButton(QStringLiteral("Печать"), body());
    m_btPrint->setObjectName(QStringLiteral("btPrint"));
    m_btPrint->setToolTip(QStringLiteral("Печать отчетов"));
    bottom->addWidget(m_btExport);
    bottom->addWidget(m_btPrint);
    bottom->addStretch(1);
    v->addLayout(bottom);
    connect(m_btExport, &QPushButton::clicked, this, [this] { RunGuarded([&] { Export(); }); });
    connect(m_btPrint, &QPushButton::clicked, this, [this] { RunGuarded([&] { Print(); }); });
}

QWidget* StatArea::addTab(const char* name, const QString& title, StatGrid* counts,
                          StatGrid* events)
{
    auto* split = new QSplitter(Qt::Horizontal, m_tabs);
    split->setObjectName(QString::fromLatin1(name));
    split->setChildrenCollapsible(false);
    split->addWidget(counts);
    split->addWidget(events);
    m_tabs->addTab(split, title);
    // Every tab splitter is recorded so that loadSizes can give them all the same width.
    m_tabSplitters << split;
    return split;
}

void StatArea::finishUi()
{
    for (StatGrid* g : m_chain) {
        g->installEventFilter(this);
        g->setArea(objectName());
    }
    // Export has a grid to work on even before any grid has had focus.
    if (!m_chain.isEmpty())
        m_lastGrid = m_chain.first();
}

bool StatArea::eventFilter(QObject* watched, QEvent* event)
{
    auto* grid = qobject_cast<StatGrid*>(watched);
    // The last grid to take focus is the one Export writes out.
    if (grid && event->type() == QEvent::FocusIn)
        m_lastGrid = grid;
    if (grid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // The chain skips the grids of the hidden tab.
        QList<StatGrid*> visible;
        for (StatGrid* g : m_chain)
            if (g->isVisibleTo(this))
                visible << g;
        // For example, with "По дате" shown the visible list is devices, days and dayEvents. Enter
        // on the last of these and Escape on the first fall through to the base filter.
        const int at = visible.indexOf(grid);
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && at >= 0 && at + 1 < visible.size()) {
            visible[at + 1]->setFocus(Qt::TabFocusReason);
            return true;
        }
        if (key == Qt::Key_Escape && at > 0) {
            visible[at - 1]->setFocus(Qt::BacktabFocusReason);
            return true;
        }
    }
    return Tframe0::eventFilter(watched, event);
}

void StatArea::FrameInit()
{
    Tframe0::FrameInit();
    RunGuarded([&] {
        loadSizes();
        // An open offer comes first. Next comes a period already set by a command, and only then
        // the settings' period computed from today. Sizes are loaded before reloadAll runs.
        if (offer().open) {
            m_from = offer().from;
            m_to = offer().to;
            m_periodSet = true;
            offer().open = false;
        } else if (!m_periodSet) {
            const StatSettings p = StatSettings::period(m_ctx.settings().file(), m_today());
            m_from = p.from;
            m_to = p.to;
        }
        reloadAll();
    });
}

void StatArea::FrameDone()
{
    RunGuarded([&] {
        // Sizes and grid layouts are saved before the base class finishes the frame.
        saveSizes();
        for (StatGrid* g : m_chain)
            g->saveLayout();
    });
    Tframe0::FrameDone();
}

void StatArea::setPeriodAndLabel(const QDate& from, const QDate& to, const QString& label)
{
    m_from = from;
    m_to = to;
    m_periodSet = true;
    m_lbPeriod->setText(label);
}

void StatArea::loadSizes()
{
    // The area is taken as at least 200×200, so a frame that has not been laid out yet still gets
    // usable sizes.
    const QSize area(qMax(width(), 200), qMax(height(), 200));
    const QString text = m_ctx.settings().get(m_sizesKey);
    // The stored width is the count grid's share of each tab, and the stored height is the upper
    // widget's share. For example, with an 800×600 area and a stored 300×200, the tabs get
    // {300,500} and the main splitter gets {200,400}.
    const QSize s = StatSettings::sizes(text, area);
    if (m_splitter->count() == 2)
        m_splitter->setSizes({s.height(), qMax(1, area.height() - s.height())});
    for (QSplitter* split : m_tabSplitters)
        split->setSizes({s.width(), qMax(1, area.width() - s.width())});
    m_sizesLoaded = true;
}

void StatArea::saveSizes()
{
    // Nothing is saved unless sizes were loaded first, so defaults never overwrite stored sizes.
    // Only the first tab's splitter width is kept.
    if (!m_sizesLoaded || m_tabSplitters.isEmpty())
        return;
    const QList<int> tab = m_tabSplitters.first()->sizes();
    const int h = m_splitter->count() == 2 ? m_splitter->sizes().value(0) : m_tabs->height();
    // Sizes of zero are not stored.
    if (h > 0 && tab.value(0) > 0)
        m_ctx.settings().set(m_sizesKey, StatSettings::sizesText(QSize(tab.value(0), h)));
}

void StatArea::Export()
{
    // Exports the rows of the grid that last had focus, or of the first grid in the chain if none
    // has.
    if (m_lastGrid)
        m_lastGrid->exportRows();
}
