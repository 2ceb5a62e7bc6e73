/*
 * One shared dialog lists report names as radio buttons, whose ids are their positions. The output
 * buttons are enabled only while a report is checked, and each records printer or preview before
 * accepting. Each showing checks the first report if none is checked and reads the printer name
 * again.
 */
#include "common/ui/frmselrep.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TfrmSelRep::TfrmSelRep(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmSelRep"));
    setWindowTitle(QStringLiteral("Управление отчетами"));
    auto* prompt = new QLabel(QStringLiteral("Выберите отчет для печати"), this);
    m_box = new QGroupBox(QStringLiteral("Список доступных отчетов"), this);
    m_box->setObjectName(QStringLiteral("rgReports"));
    m_list = new QVBoxLayout(m_box);
    m_group = new QButtonGroup(this);
    // Every change of check keeps the output buttons in step with the selection.
    connect(m_group, &QButtonGroup::idToggled, this, [this] { updateEnabling(); });

    auto* printerBox = new QGroupBox(QStringLiteral("Текущий принтер"), this);
    m_printer = new QLabel(printerBox);
    m_printer->setObjectName(QStringLiteral("lbPrinter"));
    auto* setup = new QPushButton(QStringLiteral("Настройка"), printerBox);
    setup->setObjectName(QStringLiteral("btSetup"));
    auto* p = new QHBoxLayout(printerBox);
    p->addWidget(m_printer, 1);
    p->addWidget(setup);
    // The print dialog works on a local printer that is dropped afterwards. The label is then read
    // again from the system default printer.
    connect(setup, &QPushButton::clicked, this, [this] {
        QPrinter printer;
        QPrintDialog dialog(&printer, this);
        dialog.exec();
        showPrinter();
    });

    m_btPrinter = new QPushButton(QStringLiteral("На принтер"), this);
    m_btPrinter->setObjectName(QStringLiteral("btPrinter"));
    m_btPreview = new QPushButton(QStringLiteral("Просмотр"), this);
    m_btPreview->setObjectName(QStringLiteral("btPreview"));
    m_btPreview->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("btCancel"));
    connect(m_btPrinter, &QPushButton::clicked, this, [this] { choose(Output::Printer); });
    connect(m_btPreview, &QPushButton::clicked, this, [this] { choose(Output::Preview); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Each output button runs its own choice; Esc and "Отмена" reject.
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(m_btPrinter, QDialogButtonBox::AcceptRole);
    buttons->addButton(m_btPreview, QDialogButtonBox::AcceptRole);
    buttons->addButton(cancel, QDialogButtonBox::RejectRole);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(m_box, 1);
    layout->addWidget(printerBox);
    layout->addWidget(buttons);
    updateEnabling();
}

TfrmSelRep& TfrmSelRep::instance()
{
    // A QPointer turns null once aboutToQuit's deleteLater has run, so a later call builds a new
    // dialog instead of using a dangling pointer.
    static QPointer<TfrmSelRep> dialog;
    if (!dialog) {
        dialog = new TfrmSelRep;
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, dialog.data(),
                         &QObject::deleteLater);
    }
    return *dialog;
}

void TfrmSelRep::clear()
{
    // buttons() returns a copy, so removing and deleting buttons does not disturb the loop.
    for (QAbstractButton* b : m_group->buttons()) {
        m_group->removeButton(b);
        delete b;
    }
    m_names.clear();
    updateEnabling();
}

void TfrmSelRep::addReport(const QString& name)
{
    auto* rb = new QRadioButton(name, m_box);
    // The id and the object name both take the current count, so ids run 0, 1, 2 in the order
    // added, and reportIndex() is the position in reports(). After clear() they start again at 0.
    rb->setObjectName(QStringLiteral("rbReport%1").arg(m_names.size()));
    m_group->addButton(rb, int(m_names.size()));
    m_list->addWidget(rb);
    m_names << name;
}

int TfrmSelRep::reportIndex() const
{
    return m_group->checkedId();
}

void TfrmSelRep::showPrinter()
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    m_printer->setText(info.isNull() ? QStringLiteral("(принтер не установлен)")
                                     : info.printerName());
}

void TfrmSelRep::showEvent(QShowEvent* e)
{
    // A report is preselected only when none is checked, so a choice left from the last showing
    // stays. With no reports, nothing is checked and both output buttons stay disabled.
    if (!m_group->buttons().isEmpty() && m_group->checkedId() < 0)
        m_group->button(0)->setChecked(true);
    if (m_group->checkedButton())
        m_group->checkedButton()->setFocus();
    showPrinter();
    updateEnabling();
    QDialog::showEvent(e);
}

void TfrmSelRep::choose(Output output)
{
    // With no report checked, a click does nothing and the dialog stays open.
    if (reportIndex() < 0)
        return;
    m_output = output;
    accept();
}

void TfrmSelRep::updateEnabling()
{
    const bool chosen = m_group->checkedId() >= 0;
    m_btPrinter->setEnabled(chosen);
    m_btPreview->setEnabled(chosen);
}
