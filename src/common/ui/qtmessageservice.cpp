#include "common/ui/qtmessageservice.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLineEdit>
#include <QStyle>
#include <QMessageBox>

namespace {
QWidget* parentWindow()
{
    return QApplication::activeWindow();
}

} // namespace

QString QtMessageService::title() const
{
    return m_title.isEmpty() ? QApplication::applicationName() : m_title;
}

IMessageService::Answer QtMessageService::show(Kind kind, const QString& text, bool withCancel)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    switch (kind) {
    case Kind::Information:
        QMessageBox::information(parentWindow(), title(), t);
        return Answer::Ok;
    case Kind::Warning:
        QMessageBox::warning(parentWindow(), title(), t);
        return Answer::Ok;
    case Kind::Error:
        QMessageBox::critical(parentWindow(), title(), t);
        return Answer::Ok;
    case Kind::Question: {
        QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
        if (withCancel)
            buttons |= QMessageBox::Cancel;
        // A question that confirms something irreversible (a deletion) answers "Нет" to Enter.
        const auto r = QMessageBox::question(parentWindow(), title(), t, buttons,
                                             Msg::questionDefaultsToNo() ? QMessageBox::No
                                                                         : QMessageBox::NoButton);
        if (r == QMessageBox::Yes)
            return Answer::Yes;
        return r == QMessageBox::Cancel ? Answer::Cancel : Answer::No;
    }
    }
    return Answer::Ok;
}

bool QtMessageService::inputText(const QString& caption, const QString& prompt, QString& value)
{
    QInputDialog dialog(parentWindow());
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(value);
    // A short prompt makes a box narrower than its title bar needs: the title would be cut.
    // Room for the title in a bold face and for the window manager's icon and buttons.
    QFont bold = dialog.font();
    bold.setBold(true);
    // The box sizes itself to its contents: the edit is made as wide as the title needs.
    const int wanted = QFontMetrics(bold).horizontalAdvance(caption) * 5 / 4 + 160;
    if (auto* edit = dialog.findChild<QLineEdit*>())
        edit->setMinimumWidth(wanted - 2 * dialog.style()->pixelMetric(QStyle::PM_LayoutLeftMargin));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    value = dialog.textValue();
    return true;
}

QString QtMessageService::chooseOpenFile(const QString& caption, const QString& dir,
                                         const QString& filter)
{
    return QFileDialog::getOpenFileName(parentWindow(), caption, dir, filter);
}

QString QtMessageService::chooseSaveFile(const QString& caption, const QString& dir,
                                         const QString& filter)
{
    return QFileDialog::getSaveFileName(parentWindow(), caption, dir, filter);
}

QString QtMessageService::chooseSaveFileNoReplaceQuestion(const QString& caption,
                                                          const QString& dir, const QString& filter)
{
    return QFileDialog::getSaveFileName(parentWindow(), caption, dir, filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

QString QtMessageService::chooseDirectory(const QString& caption, const QString& dir)
{
    return QFileDialog::getExistingDirectory(parentWindow(), caption, dir);
}
