/*
 * Runs the dialog that adds holidays within one year or changes one holiday. Both constructors
 * share build for the calendar, name field and two buttons; a valid original date selects change
 * mode. store writes through HolidayCalendar: in change mode it moves or renames the original and
 * closes, while adding stores the selected day, counts it in added and stays open for the next
 * one.
 */
#include "configuration/ui/frmnewholey.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ui/dialogbuttons.h"
#include "app/ui/slotguard.h"
#include "app/ui/windowtitlefit.h"
#include "configuration/holidaycalendar.h"

TfrmNewHoley::TfrmNewHoley(const QSqlDatabase& db, int year, QWidget* parent)
    : QDialog(parent), m_db(db)
{
    build(year);
    setWindowTitle(QStringLiteral("Добавление праздничного дня"));
    FitWindowTitle(this);
    m_btAdd->setText(QStringLiteral("Добавить"));
    m_btClose->setText(QStringLiteral("Закрыть"));
    // Adding starts on 1 January but stores nothing until a date is picked, so that default is
    // never saved by accident.
    m_btAdd->setEnabled(false); // until a date is clicked
    m_calendar->setSelectedDate(QDate(year, 1, 1));
}

TfrmNewHoley::TfrmNewHoley(const QSqlDatabase& db, const QDate& date, const QString& name,
                           QWidget* parent)
    : QDialog(parent), m_db(db), m_original(date)
{
    // The calendar is limited to the holiday's own year, so a change can move it only within that
    // year.
    build(date.year());
    setWindowTitle(QStringLiteral("Изменение праздничного дня"));
    FitWindowTitle(this);
    m_btAdd->setText(QStringLiteral("ОК"));
    m_btClose->setText(QStringLiteral("Отмена"));
    m_calendar->setSelectedDate(date);
    m_edName->setText(name);
}

void TfrmNewHoley::build(int year)
{
    setObjectName(QStringLiteral("frmNewHoley"));
    setModal(true);
    m_calendar = new QCalendarWidget(this);
    m_calendar->setObjectName(QStringLiteral("calHoliday"));
    // The same bounds in both modes keep every chosen date inside the given year.
    m_calendar->setMinimumDate(QDate(year, 1, 1));
    m_calendar->setMaximumDate(QDate(year, 12, 31));
    m_calendar->setGridVisible(true);
    m_calendar->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    m_calendar->setFirstDayOfWeek(Qt::Monday);
    auto* label = new QLabel(QStringLiteral("Название празника"), this);
    m_edName = new QLineEdit(this);
    m_edName->setObjectName(QStringLiteral("edName"));
    m_edName->setMaxLength(50);
    label->setBuddy(m_edName);
    // "Добавить" stores and stays open; the close button rejects as Esc does.
    DialogButtons buttons = DialogButtons::make(this, QString(), QString(), false);
    // ApplyRole, so pressing it runs store without closing; store decides whether to close.
    m_btAdd = buttons.add(QString(), "btAdd", QDialogButtonBox::ApplyRole);
    m_btAdd->setDefault(true);
    m_btClose = buttons.add(QString(), "btClose", QDialogButtonBox::RejectRole);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_calendar);
    layout->addWidget(label);
    layout->addWidget(m_edName);
    layout->addWidget(buttons.box);
    setTabOrder(m_calendar, m_edName);
    setTabOrder(m_edName, m_btAdd);
    setTabOrder(m_btAdd, m_btClose);
    // A click and an activation (Enter or double-click) both count as choosing a date.
    connect(m_calendar, &QCalendarWidget::clicked, this, [this] { m_btAdd->setEnabled(true); });
    connect(m_calendar, &QCalendarWidget::activated, this, [this] { m_btAdd->setEnabled(true); });
    connect(m_btAdd, &QPushButton::clicked, this, &TfrmNewHoley::store);
    connect(m_btClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmNewHoley::setDate(const QDate& date)
{
    m_calendar->setSelectedDate(date);
    // A date set from outside counts as chosen, as a click does.
    m_btAdd->setEnabled(true);
}

void TfrmNewHoley::store()
{
    RunGuarded([this] {
        HolidayCalendar calendar(m_db);
        const QDate date = m_calendar->selectedDate();
        if (editing()) {
            // The original date identifies the record; the new date and name replace it.
            calendar.edit(m_original, date, m_edName->text());
            accept();
            return;
        }
        calendar.add(date, m_edName->text());
        ++m_added;
        // The date stays selected and the name is cleared, ready for the next holiday.
        m_edName->clear();
        m_edName->setFocus();
    });
}
