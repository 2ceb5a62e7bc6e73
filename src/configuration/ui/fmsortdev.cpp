/*
 * Dialog that lets the operator pick and order the sort keys of the device list. The constructor
 * builds the list from DeviceList::sortKeys, arranged by the current order string. order() reads
 * the checked items back in their on-screen order. Reordering goes through the list's internal
 * drag and drop, or through moveCurrent, which the event filter calls on Ctrl+Up and Ctrl+Down.
 */
#include "configuration/ui/fmsortdev.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/ui/dialogbuttons.h"
#include "app/ui/windowtitlefit.h"
#include "configuration/devicelist.h"

TfmSortDev::TfmSortDev(const QString& sortDev, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmSortDev"));
    setWindowTitle(QStringLiteral("Список контроллеров"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral(" Сортировка : "), this);
    group->setObjectName(QStringLiteral("gbSort"));
    auto* g = new QVBoxLayout(group);
    m_keys = new QListWidget(group);
    m_keys->setObjectName(QStringLiteral("lbSortKeys"));
    m_keys->setDragDropMode(QAbstractItemView::InternalMove);
    m_keys->setDefaultDropAction(Qt::MoveAction);
    g->addWidget(m_keys);
    layout->addWidget(group, 1);

    // The keys of the current order first, in its order, checked; then the others.
    const QStringList current = DeviceList::parseOrder(sortDev);
    QList<DeviceList::SortKey> keys;
    for (const QString& k : current)
        for (const DeviceList::SortKey& s : DeviceList::sortKeys())
            if (s.key == k)
                keys << s;
    for (const DeviceList::SortKey& s : DeviceList::sortKeys())
        if (!current.contains(s.key))
            keys << s;
    for (const DeviceList::SortKey& s : keys) {
        // Each item shows the caption and keeps the key itself in Qt::UserRole, which order()
        // reads back.
        auto* item = new QListWidgetItem(s.caption, m_keys);
        item->setData(Qt::UserRole, s.key);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                       Qt::ItemIsDragEnabled);
        item->setCheckState(current.contains(s.key) ? Qt::Checked : Qt::Unchecked);
    }
    // Starts with the first row current, so Ctrl+arrows act at once.
    m_keys->setCurrentRow(0);
    m_keys->installEventFilter(this);

    const DialogButtons buttons =
        DialogButtons::make(this, QStringLiteral("Применить"), QStringLiteral("Отменить"), false);
    QPushButton* apply = buttons.ok;
    apply->setObjectName(QStringLiteral("btApply"));
    QPushButton* cancel = buttons.cancel;
    layout->addWidget(buttons.box);
    connect(apply, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    setTabOrder(m_keys, apply);
    setTabOrder(apply, cancel);

    // Three keys: the list shows them all and nothing more, and the dialog is as tall as that.
    m_keys->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The height is row 0's size hint times the row count, plus both frame widths and two pixels;
    // this assumes every row is as tall as row 0.
    m_keys->setFixedHeight(m_keys->sizeHintForRow(0) * m_keys->count() + 2 * m_keys->frameWidth() +
                           2);
    setMinimumWidth(280);
    FitWindowTitle(this);
    // The width is the larger of 280 and the layout's own hint, and both sizes are then fixed, so
    // the operator can't resize the dialog.
    setFixedSize(std::max(minimumWidth(), sizeHint().width()), sizeHint().height());
}

QString TfmSortDev::order() const
{
    QStringList keys;
    for (int i = 0; i < m_keys->count(); ++i)
        if (m_keys->item(i)->checkState() == Qt::Checked)
            keys << m_keys->item(i)->data(Qt::UserRole).toString();
    // Unchecked keys are left out even when they sit above checked ones: a checked "d.NAME" below
    // an unchecked "d.CODEInt" gives just "d.NAME".
    return keys.join(QLatin1Char(','));
}

void TfmSortDev::moveCurrent(int by)
{
    const int row = m_keys->currentRow();
    const int to = row + by;
    // With no current row, or a move past either end, nothing happens: Ctrl+Up on the top row is
    // ignored.
    if (row < 0 || to < 0 || to >= m_keys->count())
        return;
    // The same item object is taken out and reinserted, so its check state and key go with it.
    QListWidgetItem* item = m_keys->takeItem(row);
    m_keys->insertItem(to, item);
    m_keys->setCurrentRow(to);
}

// The list would take Ctrl+arrows as plain moves of its current row.
bool TfmSortDev::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_keys && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & Qt::ControlModifier) {
            if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
                moveCurrent(key->key() == Qt::Key_Up ? -1 : 1);
                // Consumed here, so the list itself never sees these keys.
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
