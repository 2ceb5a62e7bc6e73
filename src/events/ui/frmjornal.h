#pragma once

#include <QDate>
#include <functional>
#include <memory>

#include "common/ui/frame0.h"
#include "events/journalperiod.h"

class QAction;
class QDateEdit;
class QLabel;
class QPushButton;
class QSqlQueryModel;
class QTableView;
class QToolButton;
class QWidget;
class AppContext;
class IFrameHost;
class JournalDataSet;
class TfrmFILT;
class GridAutoFit;

// "Журнал событий": the stored events of a period, their selections, export and reading the
// controllers' journals into it.
class TfrmJornal : public Tframe0
{
    Q_OBJECT
public:
    explicit TfrmJornal(AppContext& context, QWidget* parent = nullptr);
    ~TfrmJornal() override;

    // Opens (or brings forward) the journal in the main window with a period and its kind
    // (1 previous day, 2 current week, 3 current month, 4 the dates given).
    static TfrmJornal* open(IFrameHost& host, const QDate& from, const QDate& to, int kind);

    void FrameInit() override;
    void FrameActivate() override;
    void FrameDone() override;

    // "Today" for the period choices (tests fix it).
    void setToday(std::function<QDate()> today) { m_today = std::move(today); }

    // The commands (each catches its errors).
    void SetPeriod(const QDate& from, const QDate& to, int kind);
    void ChooseKind(int kind);
    void Refresh(); // "Обновить" / "Применить интервал просмотра"
    void ShowFilter();
    void ShowStaffFilter();
    void ShowDepartFilter();
    void ShowSimpleFilter();
    void ToggleFilter(bool on);
    void Export();
    void Search();
    void SetDescending(bool descending);
    void LoadEvents(); // "Загрузить"
    void OpenDeviceStatistics(); // "События по устройствам": the period's controller statistics
    void OpenPersonStatistics(); // "Кто куда ходил": the current person's statistics

    int kind() const { return m_kind; }
    JournalPeriod period() const { return m_period; }
    JournalDataSet& dataSet() { return *m_data; }
    QTableView* grid() const { return m_grid; }

private:
    void buildUi();
    void reload();
    // Reads the open journal again after new events were stored.
    void refreshRows();
    // Status panel 4: the number of events the journal shows (period and filter).
    void showRecordCount();
    void dateEdited();
    void afterFilterDialog();
    void updateButtons();
    void updateFilterLine();
    int currentStaff() const;

    AppContext& m_ctx;
    std::unique_ptr<JournalDataSet> m_data;
    std::function<QDate()> m_today;
    JournalPeriod m_period;
    int m_kind = JournalPeriod::CurrentWeek;
    bool m_layoutDone = false;
    bool m_stale = false; // events were stored while another area was in front
    int m_simple = 0;     // the simple selection in force: 1 by department, 2 by person
    QString m_simpleText; // its filter text

    QSqlQueryModel* m_model;
    QTableView* m_grid;
    QToolButton* m_btRefresh;
    QList<QAction*> m_kinds;
    QWidget* m_paPeriod;
    QDateEdit *m_deBegin, *m_deEnd;
    QPushButton* m_btApply;
    QLabel* m_lbPeriod;
    QLabel* m_lbFilter;
    QAction *m_acFind, *m_acFilter, *m_acFiltDepart, *m_acStaffFilt, *m_acApplyFilter;
    QAction *m_acExport, *m_acSortAsc, *m_acSortDesc, *m_miSimpleFilter;
    QPushButton *m_btLoad, *m_btDevStat, *m_btWho, *m_btPresence, *m_btPrint;
    TfrmFILT* m_filt = nullptr;
    GridAutoFit* m_fit = nullptr;
};
