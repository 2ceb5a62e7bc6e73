/*
 * Runs the holiday calendar dialog for one year at a time. The year combo drives reload, which
 * lists that year's holidays from HolidayCalendar, keeps the current row where it can and shows a
 * warning when the stored calendar and the controllers' differ. Toolbar actions add or change
 * holidays through TfrmNewHoley, delete, clear or auto-fill through HolidayCalendar, or send the
 * list through HolidaySender; each ends in reload so the grid and warning match the database.
 */
#include "configuration/ui/frmholey.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/ui/slotguard.h"
#include "common/messageservice.h"
#include "configuration/holidaycalendar.h"
#include "configuration/holidaysender.h"
#include "configuration/ui/frmnewholey.h"

namespace {
// Sets the wait cursor for its lifetime; the destructor restores it also when the scope is left by
// an exception.
struct WaitCursor
{
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};
} // namespace

TfrmHoley::TfrmHoley(const QSqlDatabase& db, QWidget* parent) : QDialog(parent), m_db(db)
{
    setObjectName(QStringLiteral("frmHoley"));
    setWindowTitle(QStringLiteral("Календарь праздничных дней"));
    setModal(true);

    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tbHoley"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addAction(
        action("actAdd", QStringLiteral("Добавить праздничные дни"), &TfrmHoley::addHolidays));
    bar->addAction(
        action("actEdit", QStringLiteral("Изменить праздничный день"), &TfrmHoley::editHoliday));
    bar->addAction(
        action("actDelete", QStringLiteral("Удалить праздничный день"), &TfrmHoley::deleteHoliday));
    bar->addSeparator();
    bar->addAction(action("actClear",
                          QStringLiteral("Очистить список праздничных дней за выбранный год"),
                          &TfrmHoley::clearYear));
    bar->addAction(action("actAutoFill",
                          QStringLiteral("Заполнить список праздничных дней из стандартного "
                                         "списка"),
                          &TfrmHoley::autoFill));
    bar->addSeparator();
    bar->addAction(action("actSend", QStringLiteral("Послать список"), &TfrmHoley::sendList));
    // Short texts on the buttons, the full ones as hints.
    const QStringList shortTexts = {QStringLiteral("Добавить"),  QStringLiteral("Изменить"),
                                    QStringLiteral("Удалить"),   QStringLiteral("Очистить"),
                                    QStringLiteral("Заполнить"), QStringLiteral("Послать список")};
    // Short texts go to the non-separator actions in the order they were added, so both lists must
    // stay in the same order.
    int i = 0;
    for (QAction* a : bar->actions())
        if (!a->isSeparator())
            a->setIconText(shortTexts.value(i++));

    auto* yearLabel = new QLabel(QStringLiteral("Год:"), this);
    m_cbYear = new QComboBox(this);
    m_cbYear->setObjectName(QStringLiteral("cbYear"));
    yearLabel->setBuddy(m_cbYear);
    m_grid = new QTableWidget(0, 3, this);
    m_grid->setObjectName(QStringLiteral("dgHolidays"));
    m_grid->setHorizontalHeaderLabels(
        {QStringLiteral("Дата"), QStringLiteral("Название"), QStringLiteral("Код")});
    m_grid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_grid->verticalHeader()->hide();
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers); // rows change through actions
    m_lbDiffer = new QLabel(
        QStringLiteral("Календарь праздничных дней в аппаратуре и в базе различны!!"), this);
    m_lbDiffer->setObjectName(QStringLiteral("lbDiffer"));
    m_lbDiffer->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
    auto* btClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btClose->setObjectName(QStringLiteral("btClose"));
    btClose->setAutoDefault(false);

    auto* top = new QHBoxLayout;
    top->addWidget(yearLabel);
    top->addWidget(m_cbYear);
    top->addStretch();
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_lbDiffer, 1);
    bottom->addWidget(btClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(bar);
    layout->addLayout(top);
    layout->addWidget(m_grid, 1);
    layout->addLayout(bottom);
    resize(720, 420);

    // Every year change reloads the grid for that year.
    connect(m_cbYear, &QComboBox::currentIndexChanged, this,
            [this] { RunGuarded([this] { reload(); }); });
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, [this] { editHoliday(); });
    connect(btClose, &QPushButton::clicked, this, &QDialog::accept);

    // Years come from the calendar; the shown year is the marker year when positive, else the
    // current year.
    RunGuarded([this] {
        HolidayCalendar calendar(m_db);
        const int marker = calendar.markerYear();
        // Blocks the combo so adding items does not reload once per item; reload runs once below.
        const QSignalBlocker block(m_cbYear);
        for (int year : calendar.years())
            m_cbYear->addItem(QString::number(year), year);
        const int shown = marker > 0 ? marker : QDate::currentDate().year();
        // A year not in the list gives -1, and qMax turns it into the first year.
        m_cbYear->setCurrentIndex(qMax(0, m_cbYear->findData(shown)));
        reload();
    });
}

QAction* TfrmHoley::action(const char* name, const QString& text, void (TfrmHoley::*slot)())
{
    auto* a = new QAction(text, this);
    a->setObjectName(QString::fromLatin1(name));
    // The button shows the short icon text; the full text stays available as the tooltip.
    a->setToolTip(text);
    connect(a, &QAction::triggered, this, slot);
    return a;
}

int TfrmHoley::selectedYear() const
{
    const QVariant y = m_cbYear->currentData();
    // With an empty combo there is no data, and the current year is used.
    return y.isValid() ? y.toInt() : QDate::currentDate().year();
}

// A year not in the combo is ignored; a change of index reloads through the combo's signal.
void TfrmHoley::selectYear(int year)
{
    const int i = m_cbYear->findData(year);
    if (i >= 0)
        m_cbYear->setCurrentIndex(i);
}

void TfrmHoley::reload()
{
    HolidayCalendar calendar(m_db);
    const int year = selectedYear();
    const QList<HolidayCalendar::Holiday> days = calendar.holidays(year);
    // The current row is read before the grid is resized, which can drop it.
    const int keep = m_grid->currentRow();
    m_grid->setRowCount(int(days.size()));
    for (int row = 0; row < days.size(); ++row) {
        auto* date = new QTableWidgetItem(days[row].date.toString(QStringLiteral("dd.MM.yyyy")));
        // The QDate kept here is what edit and delete pass on, independent of the shown text.
        date->setData(Qt::UserRole, days[row].date);
        m_grid->setItem(row, 0, date);
        m_grid->setItem(row, 1, new QTableWidgetItem(days[row].name));
        m_grid->setItem(row, 2, new QTableWidgetItem(days[row].code));
    }
    m_grid->resizeColumnToContents(0);
    if (!days.isEmpty())
        m_grid->setCurrentCell(qBound(0, keep, int(days.size()) - 1), 0);
    m_lbDiffer->setVisible(calendar.differs(year));
}

void TfrmHoley::addHolidays()
{
    RunGuarded([this] {
        TfrmNewHoley dialog(m_db, selectedYear(), this);
        dialog.exec();
        // Reloads whatever the dialog returns, since it stores each added day at once rather than
        // on close.
        reload();
    });
}

void TfrmHoley::editHoliday()
{
    const int row = m_grid->currentRow();
    if (row < 0)
        return;
    RunGuarded([&] {
        // The stored date and the name column open the dialog in change mode for this holiday.
        TfrmNewHoley dialog(m_db, m_grid->item(row, 0)->data(Qt::UserRole).toDate(),
                            m_grid->item(row, 1)->text(), this);
        dialog.exec();
        reload();
    });
}

void TfrmHoley::deleteHoliday()
{
    const int row = m_grid->currentRow();
    if (row < 0)
        return;
    RunGuarded([&] {
        // Removes the current row's date without asking for confirmation.
        HolidayCalendar(m_db).remove(m_grid->item(row, 0)->data(Qt::UserRole).toDate());
        reload();
    });
}

void TfrmHoley::clearYear()
{
    // The question defaults to "no", so confirming the year's deletion takes an explicit choice.
    if (!Msg::questionDefaultNo(
            QStringLiteral("Подтвердите удаление всех записей и списка праздничных дней")))
        return;
    RunGuarded([this] {
        HolidayCalendar(m_db).clearYear(selectedYear());
        reload();
    });
}

void TfrmHoley::autoFill()
{
    if (!Msg::question(QStringLiteral("Будет произведено автозаполнение календаря")))
        return;
    RunGuarded([this] {
        HolidayCalendar(m_db).autoFill(selectedYear());
        reload();
    });
}

void TfrmHoley::sendList()
{
    RunGuarded([this] {
        HolidaySender::Report report;
        {
            // Both guards end with this block, also on an exception: Enable, declared later,
            // re-enables the dialog first, then the cursor is restored.
            WaitCursor wait;
            setEnabled(false);
            struct Enable
            {
                QWidget* w;
                ~Enable() { w->setEnabled(true); }
            } enable{this};
            report = HolidaySender(m_db).send(selectedYear());
        }
        // Reloads before the message, so the difference warning already reflects the transfer when
        // the result is shown.
        reload();
        if (!report.allSent())
            Msg::error(report.protocol());
        else
            Msg::information(QStringLiteral("Список праздничных дней передан в контроллеры"));
    });
}
