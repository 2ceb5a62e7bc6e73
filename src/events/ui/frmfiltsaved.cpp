/*
 * Lists the names a SavedSelections store holds for one operator and kind, and lets one be chosen
 * or removed. Opening records the current name in m_chosen and accepts, so chosen() is only filled
 * after an accepted exec; removing goes to the store at once and refills the list.
 */
#include "events/ui/frmfiltsaved.h"

#include <QAction>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ui/dialogbuttons.h"
#include "app/ui/slotguard.h"
#include "common/messageservice.h"

TfrmFiltSaved::TfrmFiltSaved(SavedSelections& store, const QString& op, SavedSelections::Kind kind,
                             QWidget* parent)
    : QDialog(parent), m_store(store), m_operator(op), m_kind(kind)
{
    setObjectName(QStringLiteral("frmFiltSaved"));
    setWindowTitle(QStringLiteral("Открыть выборку"));
    resize(360, 300);
    auto* v = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lbSelections"));
    v->addWidget(m_list, 1);
    // "Открыть" opens the selection before it closes; "Отмена" rejects.
    DialogButtons buttons = DialogButtons::make(this, QString(), QStringLiteral("Отмена"), false);
    m_btOpen = buttons.add(QStringLiteral("Открыть"), "btOpen", QDialogButtonBox::AcceptRole);
    m_btOpen->setDefault(true);
    m_btDelete = buttons.add(QStringLiteral("Удалить"), "btDelete");
    m_btDelete->setAutoDefault(false);
    m_btCancel = buttons.cancel;
    m_btCancel->setAutoDefault(false);
    v->addWidget(buttons.box);

    auto* del = new QAction(this);
    del->setShortcut(QKeySequence::Delete);
    // The Delete key acts only while the list has the focus.
    del->setShortcutContext(Qt::WidgetShortcut);
    m_list->addAction(del);
    connect(del, &QAction::triggered, this, [this] { RunGuarded([&] { DeleteSelection(); }); });
    connect(m_btOpen, &QPushButton::clicked, this,
            [this] { RunGuarded([&] { OpenSelection(); }); });
    connect(m_list, &QListWidget::itemDoubleClicked, this,
            [this] { RunGuarded([&] { OpenSelection(); }); });
    connect(m_btDelete, &QPushButton::clicked, this,
            [this] { RunGuarded([&] { DeleteSelection(); }); });
    connect(m_btCancel, &QPushButton::clicked, this, &QDialog::reject);
    RunGuarded([&] { fill(); });
}

void TfrmFiltSaved::fill()
{
    // Refilling after a delete moves the current row back to the first name.
    m_list->clear();
    m_list->addItems(m_store.names(m_operator, m_kind));
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
    // Opening and deleting are disabled when the store has no names here.
    m_btOpen->setEnabled(m_list->count() > 0);
    m_btDelete->setEnabled(m_list->count() > 0);
    m_list->setFocus();
}

void TfrmFiltSaved::OpenSelection()
{
    // With no current item nothing is chosen and the dialog stays open.
    if (!m_list->currentItem())
        return;
    m_chosen = m_list->currentItem()->text();
    accept();
}

void TfrmFiltSaved::DeleteSelection()
{
    if (!m_list->currentItem())
        return;
    const QString name = m_list->currentItem()->text();
    // Removal goes ahead only after a yes to the question.
    if (!Msg::questionDefaultNo(QStringLiteral("Удалить выборку \"%1\"?").arg(name)))
        return;
    m_store.remove(m_operator, m_kind, name);
    fill();
}
