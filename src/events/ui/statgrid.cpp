/*
 * Shows a statistics query in a read-only table. A QSqlQueryModel holds the rows, and StatView
 * sits over it to format dates and times and to set alignment. layoutColumns hides every field,
 * then shows only the configured ones, in order and with their captions. load resets sorting,
 * fetches up to 256 rows and makes the first row current, which signals rowChanged to the owner;
 * clear releases the model and signals it too. Column widths are fitted to the rows unless a saved
 * layout exists for the area, and only widths the operator set are saved back.
 */
#include "events/ui/statgrid.h"

#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QSqlQueryModel>
#include <QSqlRecord>

#include "app/ui/slotguard.h"
#include "common/gridlayout.h"
#include "common/gridsort.h"
#include "common/ui/gridautofit.h"
#include "common/ui/gridhelpers.h"

namespace {

// Dates and times as the journal shows them.
class StatView : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // For alignment the displayed value decides: a non-string that converts to an integer aligns
    // right, so a count of 12 goes right and a name goes left. Only DisplayRole values of EV_DATE
    // and EV_TIME columns are reformatted; null values and other roles pass through unchanged.
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::TextAlignmentRole) {
            // Counts and pass numbers line up on the right.
            const QVariant shown = QIdentityProxyModel::data(index, Qt::DisplayRole);
            const bool number =
                shown.typeId() != QMetaType::QString && shown.canConvert<qlonglong>();
            return QVariant(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
        }
        const QVariant v = QIdentityProxyModel::data(index, role);
        if (role != Qt::DisplayRole || v.isNull())
            return v;
        // The field name is the upper-cased one that layoutColumns stores in the source's UserRole
        // header, which is why the comparisons use upper case.
        const QString field =
            sourceModel()->headerData(index.column(), Qt::Horizontal, Qt::UserRole).toString();
        if (field == QLatin1String("EV_DATE"))
            return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
        if (field == QLatin1String("EV_TIME"))
            return v.toTime().toString(QStringLiteral("hh:mm:ss"));
        return v;
    }
};

} // namespace

// The view shows the StatView proxy, so model() is the proxy while m_model is the source. The
// proxy is an identity, so row and column numbers mean the same in both.
StatGrid::StatGrid(const QString& name, Columns columns, QWidget* parent)
    : QTableView(parent), m_columns(std::move(columns)), m_model(new QSqlQueryModel(this))
{
    setObjectName(name);
    auto* view = new StatView(this);
    view->setSourceModel(m_model);
    setModel(view);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false); // Tab moves on to the next control
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionsClickable(true);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    m_fit = new GridAutoFit(this);
    m_export = new QAction(QStringLiteral("Экспорт"), this);
    m_export->setObjectName(QStringLiteral("miExport"));
    addAction(m_export);
    connect(m_export, &QAction::triggered, this, [this] { RunGuarded([&] { exportRows(); }); });
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { Q_EMIT rowChanged(); });
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) {
        RunGuarded([&] {
            // A second click on the same column flips the direction, and a click on another column
            // starts ascending. For example, clicking column 2 twice sorts it ascending, then
            // descending.
            m_descending = c == m_sortColumn ? !m_descending : false;
            m_sortColumn = c;
            // EV_ID is the tie key when the query has that field; otherwise the query's first
            // field is used.
            const QString key = column(QStringLiteral("EV_ID")) >= 0
                                    ? QStringLiteral("EV_ID")
                                    : m_model->record().fieldName(0);
            GridHelpers::sortByTitle(this, c, m_descending, key);
        });
    });
}

// Matches field names case-insensitively. Callers take -1 to mean the query has no such field.
int StatGrid::column(const QString& field) const
{
    const QSqlRecord rec = m_model->record();
    for (int c = 0; c < rec.count(); ++c)
        if (rec.fieldName(c).compare(field, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

// m_columns must not be empty, because its first() names the column that gets the current cell.
// Sorting resets because the new rows arrive unsorted. When there are no rows, rowChanged is
// emitted directly, since no current-row change would fire it.
void StatGrid::load(const QSqlDatabase& db, const StatQuery& query)
{
    m_model->setQuery(query.open(db));
    m_sortColumn = -1;
    m_descending = false;
    while (m_model->canFetchMore() && m_model->rowCount() < 256)
        m_model->fetchMore();
    layoutColumns();
    if (m_model->rowCount() > 0)
        setCurrentIndex(model()->index(0, column(m_columns.first().first)));
    else
        Q_EMIT rowChanged();
}

void StatGrid::clear()
{
    GridSort::release(m_model);
    Q_EMIT rowChanged();
}

// The first pass tags every field with its upper-cased name and hides it. The second pass shows
// each configured field the query has and moves it to the next visual slot. A configured field the
// query lacks is skipped and leaves no gap: with fields A, missing B and C, A goes to slot 0 and C
// to slot 1.
void StatGrid::layoutColumns()
{
    const QSqlRecord rec = m_model->record();
    QHeaderView* header = horizontalHeader();
    for (int c = 0; c < rec.count(); ++c) {
        m_model->setHeaderData(c, Qt::Horizontal, rec.fieldName(c).toUpper(), Qt::UserRole);
        setColumnHidden(c, true);
    }
    int visual = 0;
    for (const auto& [field, caption] : m_columns) {
        const int c = column(field);
        if (c < 0)
            continue;
        m_model->setHeaderData(c, Qt::Horizontal, caption);
        setColumnHidden(c, false);
        header->moveSection(header->visualIndex(c), visual++);
    }
    // The columns fit the rows shown, unless the operator's own widths are kept.
    if (!m_laidOut && m_model->rowCount() > 0) {
        m_laidOut = true;
        if (!m_area.isEmpty() && QFile::exists(GridLayout::filePath(m_area, objectName()))) {
            GridHelpers::restoreLayout(m_area, this);
            m_fit->keep();
        }
    }
    m_fit->fit();
}

// Reads from the source model, so it returns the raw value (for example a QDate), not the
// dd.MM.yyyy text.
QVariant StatGrid::current(const QString& field) const
{
    const int c = column(field);
    const QModelIndex i = currentIndex();
    if (c < 0 || !i.isValid())
        return {};
    return m_model->data(m_model->index(i.row(), c));
}

// All remaining rows are fetched before the search, so it covers the whole result and not only the
// first 256 rows. The first row whose value equals the given QVariant wins.
bool StatGrid::select(const QString& field, const QVariant& value)
{
    const int c = column(field);
    if (c < 0)
        return false;
    while (m_model->canFetchMore())
        m_model->fetchMore();
    for (int r = 0; r < m_model->rowCount(); ++r)
        if (m_model->data(m_model->index(r, c)) == value) {
            setCurrentIndex(model()->index(r, column(m_columns.first().first)));
            scrollTo(currentIndex());
            return true;
        }
    return false;
}

int StatGrid::rows() const
{
    return m_model->rowCount();
}

// Reads through the proxy's DisplayRole, so dates and times come back formatted, unlike current().
QString StatGrid::text(int row, const QString& field) const
{
    const int c = column(field);
    return c < 0 ? QString() : model()->index(row, c).data().toString();
}

void StatGrid::exportRows()
{
    GridHelpers::exportToSpreadsheet(this, QStringLiteral("Статистика"));
}

void StatGrid::saveLayout()
{
    // Only the operator's widths are kept; fitted ones are fitted again to the rows of the day.
    if (m_laidOut && m_fit->kept() && !m_area.isEmpty())
        GridHelpers::saveLayout(m_area, this);
}
