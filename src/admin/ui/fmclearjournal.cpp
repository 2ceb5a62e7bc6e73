/*
 * Asks for the date before which journal events are deleted, with Удалить accepting and Отмена
 * rejecting. The caller reads date() once exec() reports acceptance. The warning under the date is
 * rebuilt by dateChanged() on each change, so it always names the date in the editor's own
 * dd.MM.yyyy form.
 */
#include "admin/ui/fmclearjournal.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfmClearJournal::TfmClearJournal(const QDate& start, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmClearJournal"));
    setWindowTitle(QStringLiteral("Очистка журнала событий"));
    m_deDate = new QDateEdit(start, this);
    m_deDate->setObjectName(QStringLiteral("deDate"));
    m_deDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    m_deDate->setCalendarPopup(true);
    m_laNotice = new QLabel(this);
    m_laNotice->setObjectName(QStringLiteral("laNotice"));
    m_laNotice->setAlignment(Qt::AlignCenter);
    m_laNotice->setWordWrap(true);
    auto* remove = new QPushButton(QStringLiteral("Удалить"), this);
    remove->setObjectName(QStringLiteral("btDelete"));
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("btCancel"));
    cancel->setDefault(true); // an irreversible deletion is never the Enter default
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(remove, QDialogButtonBox::AcceptRole);
    buttons->addButton(cancel, QDialogButtonBox::RejectRole);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_deDate, 0, Qt::AlignHCenter);
    layout->addWidget(m_laNotice);
    layout->addWidget(buttons);
    resize(420, 160);
    // Nothing is deleted here: accepting only closes the dialog and leaves the date in the editor
    // for date().
    connect(remove, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_deDate, &QDateEdit::dateChanged, this, &TfmClearJournal::dateChanged);
    // Called directly once so the notice is filled before the first showing. This call uses up
    // m_first, so only it gets the one-line form.
    dateChanged();
}

QDate TfmClearJournal::date() const
{
    return m_deDate->date();
}

void TfmClearJournal::dateChanged()
{
    // The same format as the editor: two-digit day and month, four-digit year, separated by dots.
    const QString date = m_deDate->date().toString(QStringLiteral("dd.MM.yyyy"));
    // The first showing has the notice on one line; later ones break it.
    const QString text =
        m_first ? QStringLiteral("Не очищайте события от аппаратуры, если они еще не попали в "
                                 "табельный учет.Все события произошедшие до ") +
                      date + QStringLiteral(" будут удалены!!")
                : QStringLiteral("Не очищайте события от аппаратуры,\n если они еще не попали в "
                                 "табельный учет.\nВсе события произошедшие до ") +
                      date + QStringLiteral(" будут удалены!!");
    // Cleared after the first text, so every later date change produces the text with line breaks.
    m_first = false;
    m_laNotice->setText(text);
}
