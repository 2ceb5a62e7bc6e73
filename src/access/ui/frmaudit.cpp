/*
 * Shows the change journal for a range of days in a read-only grid with one row per entry. The
 * constructor presets the range from seven days before today up to today and wires Показать to
 * load with the two editors' dates. showFor builds the dialog on the stack, loads that preset
 * range once and runs it modally. load writes the dates back into the editors, reads the
 * AuditTrail entries and rebuilds every row.
 */
#include "access/ui/frmaudit.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/ui/slotguard.h"
#include "staff/audittrail.h"

TfrmAudit::TfrmAudit(const QSqlDatabase& db, QWidget* parent) : QDialog(parent), m_db(db)
{
    setObjectName(QStringLiteral("frmAudit"));
    setWindowTitle(QStringLiteral("Журнал изменений пропусков и прав"));
    // The & marks the Alt key letter; through the buddy, that key moves the focus to the date
    // editor.
    auto* lbFrom = new QLabel(QStringLiteral("&С"), this);
    m_from = new QDateEdit(this);
    m_from->setObjectName(QStringLiteral("deFrom"));
    m_from->setCalendarPopup(true);
    m_from->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    lbFrom->setBuddy(m_from);
    auto* lbTo = new QLabel(QStringLiteral("&по"), this);
    m_to = new QDateEdit(this);
    m_to->setObjectName(QStringLiteral("deTo"));
    m_to->setCalendarPopup(true);
    m_to->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    lbTo->setBuddy(m_to);
    auto* show = new QPushButton(QStringLiteral("Показать"), this);
    show->setObjectName(QStringLiteral("btShow"));
    show->setDefault(true);
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setObjectName(QStringLiteral("btClose"));
    m_grid = new QTableWidget(this);
    m_grid->setObjectName(QStringLiteral("dgAudit"));
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    const QStringList titles{
        QStringLiteral("Дата"),     QStringLiteral("Время"),     QStringLiteral("Оператор"),
        QStringLiteral("Действие"), QStringLiteral("Сотрудник"), QStringLiteral("Устройство"),
        QStringLiteral("Пропуск"),  QStringLiteral("Было"),      QStringLiteral("Стало")};
    // The column count comes from the titles, so load's cell list must keep the same order and
    // length as these nine headers.
    m_grid->setColumnCount(int(titles.size()));
    m_grid->setHorizontalHeaderLabels(titles);
    auto* top = new QHBoxLayout;
    top->addWidget(lbFrom);
    top->addWidget(m_from);
    top->addWidget(lbTo);
    top->addWidget(m_to);
    top->addWidget(show);
    top->addStretch();
    top->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_grid, 1);
    resize(900, 500);
    setTabOrder(m_from, m_to);
    setTabOrder(m_to, show);
    setTabOrder(show, m_grid);
    setTabOrder(m_grid, close);
    const QDate today = QDate::currentDate();
    // For example, opened on 10.03 the range reads 03.03 to 10.03; whether both ends are included
    // is up to AuditTrail::entries.
    m_from->setDate(today.addDays(-7));
    m_to->setDate(today);
    connect(show, &QPushButton::clicked, this, [this] { load(m_from->date(), m_to->date()); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmAudit::showFor(const QSqlDatabase& db, QWidget* parent)
{
    TfrmAudit dialog(db, parent);
    dialog.load(dialog.m_from->date(), dialog.m_to->date());
    dialog.exec();
}

void TfrmAudit::load(const QDate& from, const QDate& to)
{
    // The dates are written back so the editors stay in step when load is called from outside with
    // other dates.
    m_from->setDate(from);
    m_to->setDate(to);
    RunGuarded([&] {
        // Read before the grid is touched, so a failing read leaves the previous rows on screen.
        const QList<AuditEntry> entries = AuditTrail(m_db).entries(from, to);
        // Setting zero first discards every old item before the grid is sized for the new entries.
        m_grid->setRowCount(0);
        m_grid->setRowCount(int(entries.size()));
        for (int r = 0; r < entries.size(); ++r) {
            const AuditEntry& e = entries[r];
            const QStringList cells{e.date.toString(QStringLiteral("dd.MM.yyyy")),
                                    e.time.toString(QStringLiteral("HH:mm:ss")),
                                    e.operatorName,
                                    AuditTrail::actionText(e.action),
                                    e.staffName,
                                    e.deviceName,
                                    e.card > 0 ? QString::number(e.card) : QString(),
                                    e.before,
                                    e.after};
            for (int c = 0; c < cells.size(); ++c)
                m_grid->setItem(r, c, new QTableWidgetItem(cells[c]));
        }
        // Widths follow the new content on each load; the last column still stretches to fill the
        // grid.
        m_grid->resizeColumnsToContents();
    });
}

// The number of rows from the last successful load, zero before the first one.
int TfrmAudit::rowCount() const
{
    return m_grid->rowCount();
}
