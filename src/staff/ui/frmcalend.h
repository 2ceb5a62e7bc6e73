#pragma once

#include <QDate>
#include <QDialog>
#include <optional>

class QCalendarWidget;
class QLabel;

// "Календарь": the date picker of the register and of other areas. Made once and reused.
class TfrmCalend : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmCalend(QWidget* parent = nullptr);

    void setDate(const QDate& date); // today when not a date
    QDate date() const;
    // Shown modally on `initial`; the chosen date, or nothing when cancelled.
    std::optional<QDate> pick(const QDate& initial);
    // The same for a date typed as dd.MM.yyyy (today when the text is no date); the chosen date
    // in that form.
    std::optional<QString> pickText(const QString& text);

private:
    void showDate();

    QCalendarWidget* m_calendar;
    QLabel* m_lbDate;
};
