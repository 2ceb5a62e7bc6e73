/*
 * A search dialog that works over any table view. The field list is the grid's visible columns in
 * screen order, plus a card-number field when a name column is given. Start searches from the
 * first row and Next from the row after the last hit, and each hit becomes the grid's current
 * cell. A card number is turned into its owner's display name and searched for in the name column.
 * findStaff runs the dialog and returns the id stored in the current row if anything was found.
 */
#include "staff/ui/frmfind.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

#include "app/ui/slotguard.h"
#include "common/messageservice.h"
#include "staff/stafflookups.h"

namespace {

// The caption of the card-number field, whose m_columns entry is -1.
const QString CardField = QStringLiteral("Номер карты");

QRadioButton* radio(const char* name, const QString& text, QWidget* parent)
{
    auto* r = new QRadioButton(text, parent);
    r->setObjectName(QString::fromLatin1(name));
    return r;
}

} // namespace

TfrmFIND::TfrmFIND(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmFIND"));
    setWindowTitle(QStringLiteral("Поиск"));
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Поле"), this), 0, 0);
    m_cbField = new QComboBox(this);
    m_cbField->setObjectName(QStringLiteral("cbField"));
    layout->addWidget(m_cbField, 0, 1);
    auto* patternLabel = new QLabel(QStringLiteral("Образец"), this);
    layout->addWidget(patternLabel, 1, 0);
    m_cbPattern = new QComboBox(this);
    m_cbPattern->setObjectName(QStringLiteral("cbPattern"));
    m_cbPattern->setEditable(true);
    // With NoInsert, typed patterns enter the history only through startSearch, after a hit.
    m_cbPattern->setInsertPolicy(QComboBox::NoInsert);
    m_cbPattern->setMinimumWidth(220);
    patternLabel->setBuddy(m_cbPattern);
    layout->addWidget(m_cbPattern, 1, 1);

    auto* gbWhere = new QGroupBox(QStringLiteral("Совпадение в поле"), this);
    auto* w = new QVBoxLayout(gbWhere);
    m_rbStart = radio("rbStart", QStringLiteral("с начала"), gbWhere);
    m_rbAnywhere = radio("rbAnywhere", QStringLiteral("с любого места"), gbWhere);
    m_rbEnd = radio("rbEnd", QStringLiteral("с конца"), gbWhere);
    m_rbAnywhere->setChecked(true);
    w->addWidget(m_rbStart);
    w->addWidget(m_rbAnywhere);
    w->addWidget(m_rbEnd);
    auto* gbCase = new QGroupBox(QStringLiteral("Прописные строчные буквы"), this);
    auto* c = new QVBoxLayout(gbCase);
    m_rbCase = radio("rbCase", QStringLiteral("Учитывать"), gbCase);
    m_rbNoCase = radio("rbNoCase", QStringLiteral("Не учитывать"), gbCase);
    m_rbNoCase->setChecked(true);
    c->addWidget(m_rbCase);
    c->addWidget(m_rbNoCase);
    auto* options = new QHBoxLayout;
    options->addWidget(gbWhere);
    options->addWidget(gbCase);
    layout->addLayout(options, 2, 0, 1, 2);

    auto* buttons = new QHBoxLayout;
    m_btStart = new QPushButton(QStringLiteral("Начать"), this);
    m_btStart->setObjectName(QStringLiteral("btStart"));
    m_btNext = new QPushButton(QStringLiteral("Дальше"), this);
    m_btNext->setObjectName(QStringLiteral("btNext"));
    m_btClose = new QPushButton(QStringLiteral("Закрыть"), this);
    m_btClose->setObjectName(QStringLiteral("btClose"));
    for (QPushButton* b : {m_btStart, m_btNext, m_btClose}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons, 3, 0, 1, 2);

    const QList<QWidget*> order{m_cbField, m_cbPattern, m_rbStart, m_rbAnywhere, m_rbEnd,
                                m_rbCase,  m_rbNoCase,  m_btStart, m_btNext,     m_btClose};
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);

    auto patternChanged = [this] {
        const bool any = !m_cbPattern->currentText().isEmpty();
        m_btStart->setEnabled(any);
        // Next needs both a pattern and an earlier hit.
        m_btNext->setEnabled(any && m_lastFound >= 0);
    };
    connect(m_cbPattern, &QComboBox::editTextChanged, this, patternChanged);
    connect(m_btStart, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { startSearch(); }); });
    connect(m_btNext, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { nextSearch(); }); });
    connect(m_btClose, &QPushButton::clicked, this, &QDialog::reject);
    m_cbPattern->lineEdit()->installEventFilter(this);
    patternChanged();
}

bool TfrmFIND::eventFilter(QObject* watched, QEvent* event)
{
    // Enter in the pattern moves on to "Начать" rather than closing the dialog.
    if (watched == m_cbPattern->lineEdit() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_btStart->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmFIND::prepare(QTableView* grid, int nameColumn)
{
    // The field chosen before is found again by its caption, because the column list is rebuilt
    // for the new grid.
    const QString keep = m_cbField->currentText();
    m_grid = grid;
    m_nameColumn = nameColumn;
    m_columns.clear();
    m_cbField->clear();
    m_lastFound = -1;
    m_anyFound = false;
    if (grid && grid->model()) {
        QHeaderView* header = grid->horizontalHeader();
        // Visual position v is mapped to a logical column, so the list follows moved columns and
        // skips hidden ones. m_columns[i] is the logical column of combo item i.
        for (int v = 0; v < header->count(); ++v) {
            const int logical = header->logicalIndex(v);
            if (header->isSectionHidden(logical))
                continue;
            m_columns.append(logical);
            m_cbField->addItem(
                grid->model()->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString());
        }
    }
    // A negative nameColumn means there is no card field.
    if (nameColumn >= 0) {
        m_columns.append(-1);
        m_cbField->addItem(CardField);
    }
    // The field searched last, else the display name, else the first.
    int again = m_cbField->findText(keep);
    if (again < 0 && nameColumn >= 0)
        again = int(m_columns.indexOf(nameColumn));
    m_cbField->setCurrentIndex(again >= 0 ? again : 0);
    m_btNext->setEnabled(false);
}

bool TfrmFIND::execute(QTableView* grid, int nameColumn)
{
    prepare(grid, nameColumn);
    m_cbPattern->setFocus();
    m_cbPattern->lineEdit()->selectAll();
    exec();
    // True when any Start found a row during this run, even if a later search failed.
    return m_anyFound;
}

std::optional<int> TfrmFIND::findStaff(QTableView* grid, int idColumn, int nameColumn, int idRole)
{
    // Nothing is returned when no search found a row or no row is current. The id is read with
    // idRole from idColumn of the current row, and a missing or null id also gives nothing.
    if (!execute(grid, nameColumn) || !grid->currentIndex().isValid())
        return std::nullopt;
    const QVariant id = grid->model()->index(grid->currentIndex().row(), idColumn).data(idRole);
    if (!id.isValid() || id.isNull())
        return std::nullopt;
    return id.toInt();
}

bool TfrmFIND::cardField() const
{
    const int i = m_cbField->currentIndex();
    // A negative entry marks the card field, and an empty combo (index -1) is not it.
    return i >= 0 && i < m_columns.size() && m_columns[i] < 0;
}

FindMatch::Where TfrmFIND::where() const
{
    if (m_rbStart->isChecked())
        return FindMatch::Where::Start;
    if (m_rbEnd->isChecked())
        return FindMatch::Where::End;
    return FindMatch::Where::Anywhere;
}

int TfrmFIND::searchFrom(int row)
{
    const int fieldIndex = m_cbField->currentIndex();
    if (!m_grid || !m_grid->model() || fieldIndex < 0 || fieldIndex >= m_columns.size())
        return -1;
    const QString typed = m_cbPattern->currentText();
    QString pattern = typed;
    int column = m_columns[fieldIndex];
    if (column < 0) {
        // The typed number stands for its owner's display name, whatever the series.
        column = m_nameColumn;
        bool ok = false;
        const int number = typed.trimmed().toInt(&ok);
        // A non-number or a card with no owner gives an empty pattern and no search; for example,
        // "12a" returns -1 at once. Without a valid m_db the card field never matches.
        pattern = ok && m_db.isValid() ? StaffLookups(m_db).ownerOfCardNumber(number) : QString();
        if (pattern.isEmpty())
            return -1;
    }
    QAbstractItemModel* model = m_grid->model();
    // Lazily loading models are fetched to the end first, so rows beyond the loaded ones are
    // searched too.
    while (model->canFetchMore({}))
        model->fetchMore({});
    const bool caseSensitive = m_rbCase->isChecked();
    // A start row below 0 is raised to 0, and a start past the end finds nothing; for example,
    // Next after the last row returns -1.
    for (int r = std::max(row, 0); r < model->rowCount(); ++r)
        if (FindMatch::matches(model->index(r, column).data(Qt::DisplayRole).toString(), pattern,
                               where(), caseSensitive)) {
            const QModelIndex idx = model->index(r, column);
            m_grid->setCurrentIndex(idx);
            m_grid->scrollTo(idx);
            return r;
        }
    return -1;
}

void TfrmFIND::startSearch()
{
    const QString typed = m_cbPattern->currentText();
    // An empty pattern does nothing and keeps the last hit.
    if (typed.isEmpty())
        return;
    // A miss sets m_lastFound to -1, so a later Next starts again from the top.
    m_lastFound = searchFrom(0);
    if (m_lastFound < 0) {
        Msg::information(QStringLiteral("Не нашлось ни одной подходящей записи"));
    } else {
        m_anyFound = true;
        // A pattern that found something goes to the top of the list.
        const int old = m_cbPattern->findText(typed);
        // Removing the old copy first keeps duplicates out of the history.
        if (old >= 0)
            m_cbPattern->removeItem(old);
        m_cbPattern->insertItem(0, typed);
        m_cbPattern->setCurrentIndex(0);
    }
    // The edit keeps the typed text whether or not it was found.
    m_cbPattern->setEditText(typed);
    m_btNext->setEnabled(m_lastFound >= 0);
}

void TfrmFIND::nextSearch()
{
    // Without an earlier hit, Next acts as Start.
    if (m_lastFound < 0) {
        startSearch();
        return;
    }
    const int found = searchFrom(m_lastFound + 1);
    // A miss keeps m_lastFound, so the grid stays on the last hit and pressing Next again gives
    // the same message.
    if (found < 0) {
        Msg::information(QStringLiteral("Больше подходящих записей нет"));
        return;
    }
    m_lastFound = found;
}
