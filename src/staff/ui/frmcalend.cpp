/*
 * A reusable date-picking dialog. The calendar's own navigation bar is hidden and replaced by
 * month and year buttons and a label that shows the selected date in Russian. Every change of
 * selection, whether from the buttons, a click or setDate, moves the shown page to the selected
 * month and refreshes the label. Double-click or Enter on a day accepts. pick and pickText set the
 * start date, run the dialog modally and return the selection, or nothing when cancelled.
 */
#include "staff/ui/frmcalend.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ui/dialogbuttons.h"

namespace {

// With autoDefault off, a focused navigation button does not take Enter as the dialog's default.
QPushButton* button(const char* name, const QString& text, const QString& hint, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    b->setAutoDefault(false);
    return b;
}

} // namespace

TfrmCalend::TfrmCalend(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmCalend"));
    setWindowTitle(QStringLiteral("Календарь"));
    auto* layout = new QVBoxLayout(this);
    auto* nav = new QHBoxLayout;
    auto* prevYear =
        button("btPrevYear", QStringLiteral("<<"), QStringLiteral("Предыдущий год"), this);
    auto* prevMonth =
        button("btPrevMonth", QStringLiteral("<"), QStringLiteral("Предыдущий месяц"), this);
    m_lbDate = new QLabel(this);
    m_lbDate->setObjectName(QStringLiteral("lbDate"));
    m_lbDate->setAlignment(Qt::AlignCenter);
    auto* nextMonth =
        button("btNextMonth", QStringLiteral(">"), QStringLiteral("Следующий месяц"), this);
    auto* nextYear =
        button("btNextYear", QStringLiteral(">>"), QStringLiteral("Следующий год"), this);
    nav->addWidget(prevYear);
    nav->addWidget(prevMonth);
    nav->addWidget(m_lbDate, 1);
    nav->addWidget(nextMonth);
    nav->addWidget(nextYear);
    layout->addLayout(nav);

    m_calendar = new QCalendarWidget(this);
    m_calendar->setObjectName(QStringLiteral("Calendar1"));
    m_calendar->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    m_calendar->setFirstDayOfWeek(Qt::Monday);
    m_calendar->setNavigationBarVisible(false);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    layout->addWidget(m_calendar, 1);

    auto* buttons = new QHBoxLayout;
    auto* today = button("btToday", QStringLiteral("Сегодня"), QStringLiteral("Сегодня"), this);
    const DialogButtons box = DialogButtons::make(this);
    buttons->addWidget(today);
    buttons->addStretch();
    buttons->addWidget(box.box);
    layout->addLayout(buttons);

    // Steps are counted in months, so a year is ±12. addMonths clamps the day: 31 Jan plus one
    // month gives the last day of February.
    auto move = [this](int months) {
        m_calendar->setSelectedDate(m_calendar->selectedDate().addMonths(months));
    };
    connect(prevMonth, &QPushButton::clicked, this, [move] { move(-1); });
    connect(nextMonth, &QPushButton::clicked, this, [move] { move(1); });
    connect(prevYear, &QPushButton::clicked, this, [move] { move(-12); });
    connect(nextYear, &QPushButton::clicked, this, [move] { move(12); });
    connect(today, &QPushButton::clicked, this,
            [this] { m_calendar->setSelectedDate(QDate::currentDate()); });
    // Keeps the visible page on the selected month. For example, moving from 15 Mar to 15 Apr
    // turns the page to April.
    connect(m_calendar, &QCalendarWidget::selectionChanged, this, [this] {
        m_calendar->setCurrentPage(m_calendar->selectedDate().year(),
                                   m_calendar->selectedDate().month());
        showDate();
    });
    // activated is emitted on a double-click or Enter on a day, which closes the dialog as
    // accepted.
    connect(m_calendar, &QCalendarWidget::activated, this, &QDialog::accept);
    setDate(QDate::currentDate());
}

void TfrmCalend::setDate(const QDate& date)
{
    // showDate is also called directly, so the label is right even when the selection does not
    // change.
    m_calendar->setSelectedDate(date.isValid() ? date : QDate::currentDate());
    showDate();
}

QDate TfrmCalend::date() const
{
    return m_calendar->selectedDate();
}

void TfrmCalend::showDate()
{
    // The label uses the same fixed Russian locale as the calendar, not the system locale.
    m_lbDate->setText(QLocale(QLocale::Russian, QLocale::Russia)
                          .toString(date(), QStringLiteral("dd - MMMM - yyyy")));
}

std::optional<QDate> TfrmCalend::pick(const QDate& initial)
{
    setDate(initial);
    // Focus goes to the calendar so arrow keys and Enter work at once.
    m_calendar->setFocus();
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return date();
}

std::optional<QString> TfrmCalend::pickText(const QString& text)
{
    // The text is trimmed, and anything that is not a valid dd.MM.yyyy date opens on today. For
    // example, "31.02.2024" starts on today.
    const auto chosen = pick(QDate::fromString(text.trimmed(), QStringLiteral("dd.MM.yyyy")));
    if (!chosen)
        return std::nullopt;
    return chosen->toString(QStringLiteral("dd.MM.yyyy"));
}
