/*
 * Builds the selection dialog: each condition row holds a field caption, an operator combo and two
 * value editors typed by the field, and the rows become a filter text through FilterText::build
 * that is set on the IFilterTarget given to Prepare. Prepare has to come first, since the commands
 * that touch the data set return early without a target. m_rows holds the row widgets, each
 * deleted together with its entry, and m_current marks the bold current row. Named selections are
 * saved and opened only after setSelectionStore. An opened selection is applied first, then shown
 * as rows when its text reads back into them, else only in the SQL tab.
 */
#include "events/ui/frmfilt.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/ui/slotguard.h"
#include "common/messageservice.h"
#include "events/filtererror.h"
#include "events/filterexpr.h"
#include "events/filtertarget.h"
#include "events/ui/frmfiltsaved.h"
#include "events/ui/timeedit.h"

TfrmFILT::TfrmFILT(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmFILT"));
    setWindowTitle(QStringLiteral("Выборка"));
    resize(560, 360);
    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* lb = new QLabel(QStringLiteral("Условие"), this);
    m_cbField = new QComboBox(this);
    m_cbField->setObjectName(QStringLiteral("cbField"));
    lb->setBuddy(m_cbField);
    top->addWidget(lb);
    top->addWidget(m_cbField, 1);
    // Each button gets auto-default off, so Enter presses only "Применить", made the default
    // below.
    auto button = [this, top](const char* name, const char* text) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        top->addWidget(b);
        return b;
    };
    m_btAdd = button("btAdd", "Добавить");
    m_btDel = button("btDel", "Удалить");
    m_btClear = button("btClear", "Очистить");
    m_btApply = button("btApply", "Применить");
    m_btOnOff = button("btOnOff", "Снять");
    m_btApply->setDefault(true);
    v->addLayout(top);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("pcFilter"));
    m_scroll = new QScrollArea(m_tabs);
    m_scroll->setObjectName(QStringLiteral("sbConditions"));
    m_scroll->setWidgetResizable(true);
    m_scroll->verticalScrollBar()->setSingleStep(8);
    m_rowsBox = new QWidget(m_scroll);
    m_rowsLayout = new QVBoxLayout(m_rowsBox);
    m_rowsLayout->setContentsMargins(2, 2, 2, 2);
    m_rowsLayout->setSpacing(0);
    // The stretch stays last in the rows layout, and addRow inserts before it, so rows stack at
    // the top at their fixed height.
    m_rowsLayout->addStretch(1);
    m_scroll->setWidget(m_rowsBox);
    m_tabs->addTab(m_scroll, QStringLiteral("Выражения"));
    m_meSQL = new QPlainTextEdit(m_tabs);
    m_meSQL->setObjectName(QStringLiteral("meSQL"));
    m_meSQL->setReadOnly(true);
    m_tabs->addTab(m_meSQL, QStringLiteral("SQL"));
    v->addWidget(m_tabs, 1);
    auto* saved = new QHBoxLayout;
    m_btSaveSel = new QPushButton(QStringLiteral("Сохранить выборку…"), this);
    m_btSaveSel->setObjectName(QStringLiteral("btSaveSel"));
    m_btOpenSel = new QPushButton(QStringLiteral("Открыть выборку…"), this);
    m_btOpenSel->setObjectName(QStringLiteral("btOpenSel"));
    // These stay hidden until setSelectionStore gives them a store.
    for (QPushButton* b : {m_btSaveSel, m_btOpenSel}) {
        b->setAutoDefault(false);
        b->setVisible(false);
        saved->addWidget(b);
    }
    m_btSaveSel->setShortcut(QKeySequence::Save);
    m_btOpenSel->setShortcut(QKeySequence::Open);
    saved->addStretch(1);
    v->addLayout(saved);
    connect(m_btSaveSel, &QPushButton::clicked, this,
            [this] { RunGuarded([&] { SaveSelection(); }); });
    connect(m_btOpenSel, &QPushButton::clicked, this,
            [this] { RunGuarded([&] { OpenSelection(); }); });

    connect(m_btAdd, &QPushButton::clicked, this, [this] { RunGuarded([&] { AddCondition(); }); });
    connect(m_btDel, &QPushButton::clicked, this,
            [this] { RunGuarded([&] { DeleteCondition(); }); });
    connect(m_btClear, &QPushButton::clicked, this,
            [this] { RunGuarded([&] { ClearConditions(); }); });
    connect(m_btApply, &QPushButton::clicked, this, [this] { RunGuarded([&] { ApplyFilter(); }); });
    connect(m_btOnOff, &QPushButton::clicked, this,
            [this] { RunGuarded([&] { ToggleFilter(); }); });
    showState();
}

void TfrmFILT::Prepare(IFilterTarget& target)
{
    m_target = &target;
    // Rows and the field choice are rebuilt only when the data set name differs from the last one
    // prepared, so preparing again for the same data set keeps the rows built.
    if (target.dataSetName() != m_dataSet) {
        m_dataSet = target.dataSetName();
        while (!m_rows.isEmpty())
            delete m_rows.takeLast().widget;
        m_current = -1;
        // Row object names count from Cond1 again only here.
        m_counter = 0;
        m_cbField->clear();
        // Fields with an empty caption cannot be chosen; each item keeps the field name as data
        // for AddCondition.
        for (const FilterField& f : target.filterFields().all())
            if (!f.caption.isEmpty())
                m_cbField->addItem(f.caption, f.name);
    }
    // The SQL tab always shows the target's present filter text, even when the rows were kept.
    m_meSQL->setPlainText(target.filterText());
    showState();
}

QWidget* TfrmFILT::makeEditor(int type, const QString& field, QWidget* parent)
{
    // The editor kind follows the field's filter type; a type outside these four gives null.
    switch (FilterType(type)) {
    case FilterType::Text: {
        auto* cb = new QComboBox(parent);
        cb->setEditable(true);
        // Every non-empty value of the field in the data set, whatever its filter.
        cb->addItems(m_target ? m_target->distinctValues(field) : QStringList());
        // No item is picked, so the value starts empty while the list still offers the known
        // values.
        cb->setCurrentIndex(-1);
        return cb;
    }
    case FilterType::Number: {
        auto* e = new QLineEdit(parent);
        auto* validator = new QDoubleValidator(e);
        // The Russian locale makes the validator take a decimal comma, as in 1,5.
        validator->setLocale(QLocale(QLocale::Russian));
        e->setValidator(validator);
        e->setText(QStringLiteral("0"));
        return e;
    }
    case FilterType::Date: {
        // Starts at today, shown as dd.MM.yyyy, which is also the text editorText returns for it.
        auto* d = new QDateEdit(QDate::currentDate(), parent);
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        d->setCalendarPopup(true);
        return d;
    }
    case FilterType::Time:
        return new TimeEdit(parent);
    }
    return nullptr;
}

QString TfrmFILT::editorText(QWidget* editor)
{
    if (auto* cb = qobject_cast<QComboBox*>(editor))
        return cb->currentText();
    if (auto* d = qobject_cast<QDateEdit*>(editor))
        return d->text();
    if (auto* e = qobject_cast<QLineEdit*>(editor))
        return e->text();
    if (auto* t = qobject_cast<TimeEdit*>(editor))
        return t->text();
    return {};
}

void TfrmFILT::AddCondition()
{
    if (!m_target || m_cbField->currentIndex() < 0)
        return;
    // The field is found again by the name kept as item data, so a field the target no longer
    // lists adds no row.
    const FilterField* f = m_target->filterFields().find(m_cbField->currentData().toString());
    if (!f)
        return;
    addRow(*f);
    m_rows.last().op->setFocus();
}

void TfrmFILT::addRow(const FilterField& f)
{
    Row r;
    r.condition.field = f.name;
    r.condition.caption = f.caption;
    r.type = int(f.type);
    r.widget = new QWidget(m_rowsBox);
    // Names count up with m_counter and are not reused after deletes or a clear: with Cond1 and
    // Cond2 deleted, the next row is Cond3.
    r.widget->setObjectName(QStringLiteral("Cond%1").arg(++m_counter));
    r.widget->setFixedHeight(RowHeight);
    auto* h = new QHBoxLayout(r.widget);
    h->setContentsMargins(0, 0, 0, 0);
    r.caption = new QLabel(f.caption, r.widget);
    r.caption->setObjectName(QStringLiteral("lbCaption"));
    r.caption->setMinimumWidth(110);
    r.op = new QComboBox(r.widget);
    r.op->setObjectName(QStringLiteral("cbOperation"));
    // The index is cast straight to FilterCondition::Op here and back in conditions() and
    // showConditions(), so this item order must follow that enum's order.
    r.op->addItems({QStringLiteral("РАВНО"), QStringLiteral("БОЛЬШЕ"), QStringLiteral("МЕНЬШЕ"),
                    QStringLiteral("МЕЖДУ")});
    // Both editors are made for every row; the second shows only for МЕЖДУ.
    r.editor1 = makeEditor(r.type, f.name, r.widget);
    r.editor1->setObjectName(QStringLiteral("edValue1"));
    r.editor2 = makeEditor(r.type, f.name, r.widget);
    r.editor2->setObjectName(QStringLiteral("edValue2"));
    r.editor2->setVisible(false);
    h->addWidget(r.caption);
    h->addWidget(r.op);
    h->addWidget(r.editor1, 1);
    h->addWidget(r.editor2, 1);
    QWidget* second = r.editor2;
    // The connection's context is the second editor, so it ends when that row is deleted.
    connect(r.op, &QComboBox::currentIndexChanged, second,
            [second](int i) { second->setVisible(i == int(FilterCondition::Op::Between)); });
    // Inserting at count() - 1 keeps the stretch last: with two rows the layout holds three items
    // and the new row goes in at index 2.
    m_rowsLayout->insertWidget(m_rowsLayout->count() - 1, r.widget);
    m_rows << r;
    setCurrent(m_rows.size() - 1);
    m_scroll->ensureWidgetVisible(r.widget);
    showState();
}

void TfrmFILT::setEditorText(QWidget* editor, int type, const QString& text)
{
    if (auto* cb = qobject_cast<QComboBox*>(editor)) {
        cb->setEditText(text);
    } else if (auto* d = qobject_cast<QDateEdit*>(editor)) {
        // Date and time editors take the text through FilterExpr::readValue for the field type,
        // not as typed text.
        d->setDate(FilterExpr::readValue(FilterType(type), text).toDate());
    } else if (auto* e = qobject_cast<QLineEdit*>(editor)) {
        e->setText(text);
    } else if (auto* t = qobject_cast<TimeEdit*>(editor)) {
        t->setTime(FilterExpr::readValue(FilterType(type), text).toTime());
    }
}

bool TfrmFILT::showConditions(const FilterExpr& expr)
{
    // A text whose conditions the rows cannot hold gives no list, and so false.
    const std::optional<QList<FilterCondition>> read = FilterText::conditions(expr);
    if (!read)
        return false;
    for (const FilterCondition& c : *read) {
        const FilterField* f = m_target->filterFields().find(c.field);
        // A condition on a field the target no longer lists stops here; rows already added stay
        // for the caller to remove.
        if (!f)
            return false;
        addRow(*f);
        Row& r = m_rows.last();
        // Setting the operator fires the row's index link, which shows the second editor for
        // МЕЖДУ.
        r.op->setCurrentIndex(int(c.op));
        setEditorText(r.editor1, r.type, c.value1);
        if (c.op == FilterCondition::Op::Between)
            setEditorText(r.editor2, r.type, c.value2);
    }
    return true;
}

// Bolds the current row's caption and unbolds every other; -1 unbolds all.
void TfrmFILT::setCurrent(int index)
{
    m_current = index;
    for (int i = 0; i < m_rows.size(); ++i) {
        QFont font = m_rows[i].caption->font();
        font.setBold(i == index);
        m_rows[i].caption->setFont(font);
    }
}

void TfrmFILT::DeleteCondition()
{
    // An out-of-range index, such as -1 after a clear, deletes nothing.
    if (m_current < 0 || m_current >= m_rows.size())
        return;
    delete m_rows.takeAt(m_current).widget;
    // The last row becomes current: with three rows and the first deleted, index 1 of the two
    // left; with none left, -1.
    setCurrent(m_rows.size() - 1);
    showState();
}

void TfrmFILT::ClearConditions()
{
    while (!m_rows.isEmpty())
        delete m_rows.takeLast().widget;
    m_current = -1;
    // Unlike DeleteCondition, this also clears the target's filter, turns it off and empties the
    // SQL tab.
    if (m_target)
        m_target->setFilter(QString(), false);
    m_meSQL->clear();
    showState();
}

QList<FilterCondition> TfrmFILT::conditions() const
{
    QList<FilterCondition> out;
    for (const Row& r : m_rows) {
        FilterCondition c = r.condition;
        c.op = FilterCondition::Op(r.op->currentIndex());
        c.value1 = editorText(r.editor1);
        // The second value is read even from a hidden editor, so a number condition other than
        // МЕЖДУ carries that editor's default 0.
        c.value2 = editorText(r.editor2);
        out << c;
    }
    return out;
}

void TfrmFILT::ApplyFilter()
{
    if (!m_target)
        return;
    const QString text = FilterText::build(conditions());
    // The text is shown before it is set, so a rejected text can still be read here.
    m_meSQL->setPlainText(text);
    try {
        m_target->setFilter(text, true);
    } catch (const FilterError&) {
        // A text the target rejects leaves it with no filter and off, then the message is shown.
        m_target->setFilter(QString(), false);
        Msg::warning(FilterError::text());
    }
    showState();
}

void TfrmFILT::ToggleFilter()
{
    if (!m_target)
        return;
    // Turns the filter off or back on without changing its text.
    m_target->setFiltered(!m_target->filtered());
    showState();
}

void TfrmFILT::showState()
{
    const bool on = m_target && m_target->filtered();
    m_btOnOff->setText(on ? QStringLiteral("Снять") : QStringLiteral("Наложить"));
    m_btDel->setEnabled(!m_rows.isEmpty());
    m_btApply->setEnabled(!m_rows.isEmpty());
    // Enabled only when the target has a non-empty filter text to put back on.
    m_btOnOff->setEnabled(m_target && !m_target->filterText().isEmpty());
}

void TfrmFILT::setSelectionStore(const QSqlDatabase& db, const QString& op,
                                 SavedSelections::Kind kind)
{
    // A second call replaces the store, operator and kind.
    m_store = std::make_unique<SavedSelections>(db);
    m_operator = op;
    m_kind = kind;
    m_btSaveSel->setVisible(true);
    m_btOpenSel->setVisible(true);
}

void TfrmFILT::SaveSelection()
{
    if (!m_target || !m_store)
        return;
    // With no rows, the target's present text is saved, such as one opened whose rows could not be
    // shown.
    const QString text =
        m_rows.isEmpty() ? m_target->filterText() : FilterText::build(conditions());
    if (text.trimmed().isEmpty()) {
        Msg::warning(QStringLiteral("Нет условий выборки для сохранения"));
        return;
    }
    try {
        // Parsing against the target's fields first keeps a text that would not read back from
        // being saved.
        FilterExpr::parse(text, m_target->filterFields());
    } catch (const FilterError&) {
        Msg::warning(FilterError::text());
        return;
    }
    QString name;
    if (!Msg::service().inputText(QStringLiteral("Сохранить выборку"),
                                  QStringLiteral("Название выборки:"), name) ||
        name.trimmed().isEmpty())
        return;
    const QString clean = SavedSelections::cleanName(name);
    // An empty cleaned name is reported with the NameLength limit.
    if (clean.isEmpty()) {
        Msg::warning(QStringLiteral("Название выборки не должно быть длиннее %1 знаков")
                         .arg(SavedSelections::NameLength));
        return;
    }
    // An existing name under the same operator and kind is replaced only after a yes.
    if (m_store->contains(m_operator, m_kind, clean) &&
        !Msg::question(QStringLiteral("Выборка \"%1\" уже есть. Заменить ее?").arg(clean)))
        return;
    m_store->save(m_operator, m_kind, clean, text);
}

void TfrmFILT::OpenSelection()
{
    if (!m_target || !m_store)
        return;
    // Runs modally; deletions made in it reach the store whether or not a selection is then
    // opened.
    TfrmFiltSaved dialog(*m_store, m_operator, m_kind, this);
    if (dialog.exec() == QDialog::Accepted && !dialog.chosen().isEmpty())
        applySaved(dialog.chosen());
}

bool TfrmFILT::applySaved(const QString& name)
{
    if (!m_target || !m_store)
        return false;
    // A name with no stored text returns false without a message.
    const std::optional<QString> text = m_store->text(m_operator, m_kind, name);
    if (!text)
        return false;
    try {
        // The filter is set before the rows are touched, so a rejected text leaves rows and SQL
        // tab as they were.
        m_target->setFilter(*text, true);
    } catch (const FilterError&) {
        // Saved against fields that have changed since: nothing is applied.
        Msg::warning(FilterError::text());
        return false;
    }
    // The rows built before describe another selection now: the saved one's rows are built
    // again from its text, so it can be changed as it was made.
    while (!m_rows.isEmpty())
        delete m_rows.takeLast().widget;
    m_current = -1;
    m_meSQL->setPlainText(*text);
    bool shown = false;
    try {
        shown = showConditions(FilterExpr::parse(*text, m_target->filterFields()));
    } catch (const FilterError&) {
        shown = false; // applied above, so it reads; the text alone stands for it otherwise
    }
    // Rows added before showConditions failed are removed, so only a full set of rows is kept.
    if (!shown)
        while (!m_rows.isEmpty())
            delete m_rows.takeLast().widget;
    // addRow left the last row current; with no rows the index goes back to -1.
    if (m_rows.isEmpty())
        m_current = -1;
    // The rows tab shows when rows were built, else the SQL tab with the text.
    m_tabs->setCurrentWidget(m_rows.isEmpty() ? static_cast<QWidget*>(m_meSQL) : m_scroll);
    showState();
    return true;
}
