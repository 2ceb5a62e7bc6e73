/*
 * Builds a small date dialog with one editor, shown as dd.MM.yyyy with a calendar popup, and a
 * single OK button. askDate creates the dialog on the stack, puts the focus in the editor, runs it
 * modally and returns whatever date the editor holds when it closes; exec's result is not looked
 * at.
 */
#include "access/ui/formexpired.h"

#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ui/dialogbuttons.h"

TFormExpired::TFormExpired(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormExpired"));
    setWindowTitle(QStringLiteral("Просроченные пропуска"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(QStringLiteral("Выберите дату окончания действия пропуска"), this);
    text->setObjectName(QStringLiteral("lbText"));
    layout->addWidget(text);
    // The preset is the day after today, and askDate returns it unchanged when the operator just
    // confirms or closes the window.
    m_edDate = new QDateEdit(QDate::currentDate().addDays(1), this);
    m_edDate->setObjectName(QStringLiteral("edDate"));
    m_edDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    m_edDate->setCalendarPopup(true);
    text->setBuddy(m_edDate);
    layout->addWidget(m_edDate);
    // Only OK is offered.
    const DialogButtons buttons = DialogButtons::make(this, QStringLiteral("OK"), QString());
    layout->addWidget(buttons.box);
}

QDate TFormExpired::date() const
{
    return m_edDate->date();
}

QDate TFormExpired::askDate(QWidget* parent)
{
    TFormExpired form(parent);
    form.m_edDate->setFocus();
    form.exec();
    // Only OK is offered: closing the window keeps the date shown.
    return form.date();
}
