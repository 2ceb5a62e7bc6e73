#pragma once

#include <QDate>
#include <QList>
#include <functional>

#include "common/settingvalue.h"
#include "common/ui/frame0.h"

class QLabel;
class QPushButton;
class QSplitter;
class QTabWidget;
class QVBoxLayout;
class AppContext;
class StatGrid;

// What the two statistics areas share: the period and its label, the tabs of a count grid with
// its events grid, export of the grid in use, the print button, the sizes kept in [FORMS], and
// moving between the grids by keyboard (Enter goes down to the details, Esc back up).
class StatArea : public Tframe0
{
    Q_OBJECT
public:
    StatArea(AppContext& context, const char* frameName, const SettingValue<QString>& sizesKey,
             QWidget* parent = nullptr);

    // "Today" for the settings' default period (tests fix it).
    void setToday(std::function<QDate()> today) { m_today = std::move(today); }
    QDate from() const { return m_from; }
    QDate to() const { return m_to; }

    void FrameInit() override;
    void FrameActivate() override;
    void FrameDone() override;

    // "Экспорт": the grid that has (or last had) the focus.
    void Export();
    // "Печать": the area's reports of the current controller or person.
    virtual void Print() = 0;

protected:
    // A caller's period for the area about to be made (its FrameInit takes it instead of the
    // settings' period, so a new area reads its data once); true when the frame took it.
    static void offerPeriod(const QDate& from, const QDate& to);
    static bool periodTaken();
    // Builds the common parts; the derived area puts its own widgets into top() and adds its
    // tabs with addTab() before calling finishUi().
    void buildFrame(QWidget* upper);
    QWidget* addTab(const char* name, const QString& title, StatGrid* counts, StatGrid* events);
    void finishUi();
    // Period set by a caller; reloads.
    void setPeriodAndLabel(const QDate& from, const QDate& to, const QString& label);
    // Shows the data of the period (the derived area's query).
    virtual void reloadAll() = 0;
    // The grids in keyboard order.
    void setGridChain(QList<StatGrid*> chain) { m_chain = std::move(chain); }

    bool eventFilter(QObject* watched, QEvent* event) override;

    AppContext& m_ctx;
    QDate m_from, m_to;
    bool m_periodSet = false;
    std::function<QDate()> m_today;
    QVBoxLayout* m_top = nullptr; // above the splitter: labels and the area's own buttons
    QLabel* m_lbPeriod = nullptr;
    QSplitter* m_splitter = nullptr;
    QTabWidget* m_tabs = nullptr;
    QPushButton* m_btExport = nullptr;
    QPushButton* m_btPrint = nullptr;

private:
    void loadSizes();
    void saveSizes();

    const SettingValue<QString>& m_sizesKey;
    QList<StatGrid*> m_chain;
    QList<QSplitter*> m_tabSplitters;
    StatGrid* m_lastGrid = nullptr;
    bool m_sizesLoaded = false;
    bool m_stale = false;
};
