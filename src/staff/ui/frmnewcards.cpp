/*
 * Runs the dialog that gives a person a pass: either a new one, whose number and series are typed
 * or read at the desk reader, or one picked from a list of passes not owned by that person.
 * issueFor calls prepare to reset the fields and refill the list, then shows the dialog modally.
 * OK goes to issueNew or assignExisting depending on the open tab, and each accepts only after the
 * pass is stored, recording its card id in m_issuedCardId. The list is a QStandardItemModel behind
 * a FreeFilter proxy, and every row lookup goes through the proxy, so sorting and the free-only
 * filter decide what can be found. When an existing pass is taken with its own rights kept, a
 * transfer of the person is offered after the dialog closes.
 */
#include "staff/ui/frmnewcards.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "app/appcontext.h"
#include "app/appsettings.h"
#include "app/dmscd77.h"
#include "app/ui/dialogbuttons.h"
#include "app/ui/slotguard.h"
#include "common/messageservice.h"
#include "controllers/cardreader.h"
#include "controllers/dmf.h"
#include "controllers/drivergateway.h"
#include "controllers/engine.h"
#include "controllers/ui/frmlog.h"
#include "controllers/ui/syncworkers.h"
#include "staff/passassignment.h"
#include "staff/stafferror.h"
#include "staff/ui/frmcalend.h"
#include "staff/ui/frmnewcards1.h"

namespace {

// Used for the default dates in prepare and for the dates shown in the list; it has the same shape
// as the dateEdit mask (two, two and four digits).
const QString DateFormat = QStringLiteral("dd.MM.yyyy");
// Compared with the text of a StaffError from issuing. Only an exact match makes issueNew jump to
// the existing pass.
const QString Duplicate = QStringLiteral("Карта с таким номером уже существует");

// Columns of the existing-passes model; ColumnCount sizes the model, so it must stay last.
enum Column { ColNumber, ColSeries, ColOwner, ColTabNo, ColDate0, ColDate1, ColumnCount };
// Both roles are stored only on the number column's item, so readers always ask column 0 of a row
// for them.
constexpr int CardIdRole = Qt::UserRole + 1;
constexpr int FreeRole = Qt::UserRole + 2;

// The mask allows only digits in the dd.MM.yyyy shape and shows '_' for positions not yet filled.
QLineEdit* dateEdit(const char* name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setInputMask(QStringLiteral("99.99.9999;_"));
    return e;
}

// Keeps the free passes only when asked.
class FreeFilter : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void setFreeOnly(bool on)
    {
        m_freeOnly = on;
        // Re-runs filterAcceptsRow over all rows, so the view drops or restores rows at once.
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        // A row passes when the filter is off, or when its column 0 carries FreeRole true, which
        // fillExisting sets for passes whose owner id is 0.
        return !m_freeOnly || sourceModel()->index(row, 0, parent).data(FreeRole).toBool();
    }

private:
    bool m_freeOnly = false;
};

} // namespace

// The three references are stored as members, so the calendar, the mismatch dialog and the context
// must outlive this dialog; the widgets and models are owned by their Qt parents.
TfrmNewCards::TfrmNewCards(AppContext& context, TfrmCalend& calendar, TfrmNewCards1& mismatch,
                           QWidget* parent)
    : QDialog(parent), m_ctx(context), m_calendar(calendar), m_mismatch(mismatch)
{
    setObjectName(QStringLiteral("frmNewCards"));
    setWindowTitle(QStringLiteral("Выдать пропуск"));
    auto* layout = new QVBoxLayout(this);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(m_pages, 1);

    // A new pass.
    auto* pageNew = new QWidget(m_pages);
    pageNew->setObjectName(QStringLiteral("tsNew"));
    auto* g = new QGridLayout(pageNew);
    auto* noLabel = new QLabel(QStringLiteral("№"), pageNew);
    m_edCardNo = new QLineEdit(pageNew);
    m_edCardNo->setObjectName(QStringLiteral("edCardNo"));
    // Number accepts up to five digits and series up to three. An empty field also passes the
    // validator, so any further checks happen when OK hands the text to checkNew.
    m_edCardNo->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\d{0,5}")), m_edCardNo));
    noLabel->setBuddy(m_edCardNo);
    auto* famLabel = new QLabel(QStringLiteral("Серия"), pageNew);
    m_edCardFam = new QLineEdit(pageNew);
    m_edCardFam->setObjectName(QStringLiteral("edCardFam"));
    m_edCardFam->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\d{0,3}")), m_edCardFam));
    famLabel->setBuddy(m_edCardFam);
    g->addWidget(noLabel, 0, 0);
    g->addWidget(m_edCardNo, 0, 1);
    g->addWidget(famLabel, 0, 2);
    g->addWidget(m_edCardFam, 0, 3);
    auto* readerBox = new QHBoxLayout;
    m_btStart = new QPushButton(QStringLiteral("Старт"), pageNew);
    m_btStart->setObjectName(QStringLiteral("btStart"));
    // Not auto-default, so it does not become the Enter key's target when it gets focus, and Enter
    // never starts a read by accident.
    m_btStart->setAutoDefault(false);
    readerBox->addWidget(m_btStart);
    readerBox->addWidget(
        new QLabel(QStringLiteral("Активизировать контрольный считыватель"), pageNew));
    m_lbPort = new QLabel(pageNew);
    m_lbPort->setObjectName(QStringLiteral("lbPort"));
    readerBox->addWidget(m_lbPort);
    readerBox->addStretch();
    g->addLayout(readerBox, 1, 0, 1, 4);
    m_pbRead = new QProgressBar(pageNew);
    m_pbRead->setObjectName(QStringLiteral("pbRead"));
    // A 0..0 range makes the bar a busy indicator; btStartClick shows it only while it reads.
    m_pbRead->setRange(0, 0);
    m_pbRead->hide();
    g->addWidget(m_pbRead, 2, 0, 1, 4);
    g->setRowStretch(3, 1);
    m_pages->addTab(pageNew, QStringLiteral("Выдать новую"));

    // An existing pass.
    auto* pageOld = new QWidget(m_pages);
    pageOld->setObjectName(QStringLiteral("tsExisting"));
    auto* v = new QVBoxLayout(pageOld);
    auto* top = new QHBoxLayout;
    m_cbFree = new QCheckBox(QStringLiteral("Только свободные"), pageOld);
    m_cbFree->setObjectName(QStringLiteral("cbFree"));
    top->addWidget(m_cbFree);
    top->addStretch();
    m_lbSearch = new QLabel(pageOld);
    m_lbSearch->setObjectName(QStringLiteral("lbSearch"));
    m_edSearch = new QLineEdit(pageOld);
    m_edSearch->setObjectName(QStringLiteral("edSearch"));
    m_lbSearch->setBuddy(m_edSearch);
    // The search box stays hidden until a title click picks the column to search.
    m_lbSearch->hide();
    m_edSearch->hide();
    top->addWidget(m_lbSearch);
    top->addWidget(m_edSearch);
    v->addLayout(top);
    m_model = new QStandardItemModel(0, ColumnCount, this);
    m_model->setHorizontalHeaderLabels(
        {QStringLiteral("Пропуск №"), QStringLiteral("Серия"), QStringLiteral("Владелец"),
         QStringLiteral("Таб№"), QStringLiteral("Дата выдачи"), QStringLiteral("Срок действия")});
    auto* filter = new FreeFilter(this);
    filter->setSourceModel(m_model);
    // Sorting compares the EditRole values stored by fillExisting rather than the displayed text,
    // locale-aware and ignoring case for text.
    filter->setSortRole(Qt::EditRole);
    filter->setSortLocaleAware(true);
    filter->setSortCaseSensitivity(Qt::CaseInsensitive);
    m_proxy = filter;
    m_dgCards = new QTableView(pageOld);
    m_dgCards->setObjectName(QStringLiteral("dgCards"));
    m_dgCards->setModel(m_proxy);
    m_dgCards->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_dgCards->setSelectionMode(QAbstractItemView::SingleSelection);
    m_dgCards->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_dgCards->setTabKeyNavigation(false);
    m_dgCards->verticalHeader()->hide();
    m_dgCards->setWordWrap(false);
    // Titles and values are shown whole; the owner's name takes the rest.
    m_dgCards->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_dgCards->horizontalHeader()->setSectionResizeMode(ColOwner, QHeaderView::Stretch);
    m_dgCards->setToolTip(QStringLiteral("Щелчок по заголовку номера, серии или владельца - "
                                         "сортировка и поиск по этой колонке"));
    v->addWidget(m_dgCards, 1);
    m_pages->addTab(pageOld, QStringLiteral("Выбрать из существующих"));

    // The dates and the commands.
    auto* dates = new QGridLayout;
    auto* d0Label = new QLabel(QStringLiteral("Дата выдачи"), this);
    m_edDate0 = dateEdit("edDate0", this);
    d0Label->setBuddy(m_edDate0);
    auto* btDate0 = new QPushButton(QStringLiteral("..."), this);
    btDate0->setObjectName(QStringLiteral("btDate0"));
    auto* d1Label = new QLabel(QStringLiteral("Действительна до"), this);
    m_edDate1 = dateEdit("edDate1", this);
    d1Label->setBuddy(m_edDate1);
    auto* btDate1 = new QPushButton(QStringLiteral("..."), this);
    btDate1->setObjectName(QStringLiteral("btDate1"));
    for (QPushButton* b : {btDate0, btDate1}) {
        b->setAutoDefault(false);
        b->setMaximumWidth(30);
    }
    dates->addWidget(d0Label, 0, 0);
    dates->addWidget(m_edDate0, 0, 1);
    dates->addWidget(btDate0, 0, 2);
    dates->addWidget(d1Label, 0, 3);
    dates->addWidget(m_edDate1, 0, 4);
    dates->addWidget(btDate1, 0, 5);
    layout->addLayout(dates);
    // OK checks and issues before it closes; cancel rejects.
    const DialogButtons buttons =
        DialogButtons::make(this, QStringLiteral("OK"), QStringLiteral("Отмена"), false);
    m_btOK = buttons.ok;
    QPushButton* cancel = buttons.cancel;
    cancel->setAutoDefault(false);
    layout->addWidget(buttons.box);

    // Each widget is chained to the next in this list; the checkbox and the grid on the second tab
    // are not part of this chain.
    const QList<QWidget*> order{m_edCardNo, m_edCardFam, m_btStart, m_edDate0, btDate0,
                                m_edDate1,  btDate1,     m_btOK,    cancel};
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);

    // The calendar starts from the field's current text; a cancelled pick (empty optional) leaves
    // the field as it was.
    auto pickDate = [this](QLineEdit* edit) {
        if (const auto chosen = m_calendar.pickText(edit->text()))
            edit->setText(*chosen);
    };
    connect(btDate0, &QPushButton::clicked, this, [this, pickDate] { pickDate(m_edDate0); });
    connect(btDate1, &QPushButton::clicked, this, [this, pickDate] { pickDate(m_edDate1); });
    connect(m_btOK, &QPushButton::clicked, this, [this] { RunGuarded([this] { btOKClick(); }); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_btStart, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { btStartClick(); }); });
    // The current pass is remembered before refiltering. If there was none, or the filter hid it,
    // the first remaining row becomes current; an empty view leaves no current row.
    connect(m_cbFree, &QCheckBox::toggled, this, [this, filter](bool on) {
        const int keep = currentExistingCard();
        filter->setFreeOnly(on);
        if (keep == 0 || !locateExisting(keep))
            if (m_proxy->rowCount() > 0)
                m_dgCards->setCurrentIndex(m_proxy->index(0, 0));
    });
    connect(m_dgCards->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { RunGuarded([this, column] { titleClick(column); }); });
    connect(m_edSearch, &QLineEdit::textEdited, this,
            [this](const QString& text) { RunGuarded([this, text] { searchEdited(text); }); });
    // A double click acts as OK. The grid is on the second tab, so this goes to assignExisting.
    connect(m_dgCards, &QTableView::doubleClicked, this,
            [this] { RunGuarded([this] { btOKClick(); }); });
    resize(620, 420);
}

// Resets every per-person value so the dialog can be reused: the card id, the transfer flag, the
// fields, the search box and its column, and the list, which is refilled from the database. For
// example, prepare(12) puts today in Дата выдачи and the day 30 days later in the second date
// field.
void TfrmNewCards::prepare(int staffId)
{
    m_staffId = staffId;
    m_issuedCardId = 0;
    m_offerTransfer = false;
    m_edCardNo->clear();
    m_edCardFam->clear();
    const QDate today = QDate::currentDate();
    m_edDate0->setText(today.toString(DateFormat));
    m_edDate1->setText(today.addDays(30).toString(DateFormat));
    // A port of 0 disables Start; btStartClick also returns at once for it.
    const int port = m_ctx.settings().deskReaderPort();
    m_lbPort->setText(QStringLiteral("COM порт %1").arg(port));
    m_btStart->setEnabled(port != 0);
    m_pbRead->hide();
    m_lbSearch->hide();
    m_edSearch->hide();
    m_searchColumn = -1;
    fillExisting();
    m_pages->setCurrentIndex(0);
    m_edCardNo->setFocus();
}

// Ids of zero or below return false without showing anything. True needs both an accepted dialog
// and a stored card id, which only issueNew and assignExisting set before calling accept. The
// transfer offer comes only after the dialog has closed.
bool TfrmNewCards::issueFor(int staffId)
{
    if (staffId <= 0)
        return false;
    prepare(staffId);
    const bool issued = exec() == QDialog::Accepted && m_issuedCardId != 0;
    if (issued && m_offerTransfer)
        offerTransfer(staffId);
    return issued;
}

void TfrmNewCards::fillExisting()
{
    // Clearing first keeps the previous person's rows out of the list.
    m_model->removeRows(0, m_model->rowCount());
    const QList<OtherPassRow> rows = PassRepository(m_ctx.dm().mainDb()).notOwnedBy(m_staffId);
    for (const OtherPassRow& r : rows) {
        QList<QStandardItem*> items;
        auto* number = new QStandardItem;
        number->setData(r.number, Qt::EditRole);
        number->setData(r.cardId, CardIdRole);
        // A pass counts as free when its owner id is 0; FreeFilter reads this flag.
        number->setData(r.staffId == 0, FreeRole);
        number->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* series = new QStandardItem;
        series->setData(r.series, Qt::EditRole);
        series->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        items << number << series << new QStandardItem(r.owner) << new QStandardItem(r.tabNo)
              << new QStandardItem(r.date0.toString(DateFormat))
              << new QStandardItem(r.date1.toString(DateFormat));
        m_model->appendRow(items);
    }
    // Selects the first row the proxy shows. With no rows nothing becomes current, and
    // currentExistingCard then gives 0.
    if (m_proxy->rowCount() > 0)
        m_dgCards->setCurrentIndex(m_proxy->index(0, 0));
}

// The current index may be in any column (searchEdited selects the searched column), so the row is
// mapped to column 0, where the card id lives. 0 means no pass is current.
int TfrmNewCards::currentExistingCard() const
{
    const QModelIndex i = m_dgCards->currentIndex();
    if (!i.isValid())
        return 0;
    return m_proxy->index(i.row(), 0).data(CardIdRole).toInt();
}

// Scans the proxy, not the model, so a pass hidden by the free-only filter is reported as not
// listed. On a match it switches to the second tab, then selects and scrolls to the first matching
// row.
bool TfrmNewCards::locateExisting(int cardId)
{
    for (int r = 0; r < m_proxy->rowCount(); ++r)
        if (m_proxy->index(r, 0).data(CardIdRole).toInt() == cardId) {
            m_pages->setCurrentIndex(1);
            const QModelIndex idx = m_proxy->index(r, 0);
            m_dgCards->setCurrentIndex(idx);
            m_dgCards->scrollTo(idx);
            return true;
        }
    return false;
}

void TfrmNewCards::btOKClick()
{
    // The open tab decides the action: the first issues a new pass, the second gives the selected
    // one.
    if (m_pages->currentIndex() == 0)
        issueNew();
    else
        assignExisting();
}

void TfrmNewCards::issueNew()
{
    // Created outside the try so the duplicate branch can still query it.
    PassRepository passes(m_ctx.dm().mainDb());
    NewPass pass;
    try {
        // checkNew turns the four texts into a NewPass or throws StaffError; issue stores it for
        // the person and returns the new card id. Either failure keeps the dialog open after the
        // warning, with m_issuedCardId unchanged.
        pass = PassRepository::checkNew(m_edCardNo->text(), m_edCardFam->text(), m_edDate0->text(),
                                        m_edDate1->text());
        m_issuedCardId = passes.issue(m_staffId, pass);
    } catch (const StaffError& e) {
        Msg::warning(e.text());
        if (e.text() == Duplicate)
            locateExisting(passes.cardOf(pass.number, pass.series));
        return;
    }
    accept();
}

void TfrmNewCards::assignExisting()
{
    const int cardId = currentExistingCard();
    // With no pass selected, OK does nothing.
    if (cardId == 0)
        return;
    PassAssignment assignment(m_ctx.dm().mainDb());
    // A non-empty list means the rights differ, and the operator must choose which side changes
    // before the pass is given; an empty list assigns without asking.
    const QStringList lines = assignment.mismatches(cardId, m_staffId);
    PassAssignment::Resolve resolve = PassAssignment::Resolve::None;
    if (!lines.isEmpty()) {
        const auto chosen = m_mismatch.ask(lines);
        if (!chosen)
            return; // nothing assigned; the dialog stays
        resolve = *chosen;
    }
    try {
        assignment.assign(cardId, m_staffId, resolve);
    } catch (const StaffError& e) {
        // A ban of the pass was left pending since the list was read.
        Msg::warning(e.text());
        return;
    }
    m_issuedCardId = cardId;
    // Only the PassRights choice makes issueFor offer the transfer after the dialog closes.
    m_offerTransfer = resolve == PassAssignment::Resolve::PassRights;
    accept();
}

void TfrmNewCards::btStartClick()
{
    const int port = m_ctx.settings().deskReaderPort();
    if (port == 0)
        return;
    // Start is disabled and the busy bar shown for the length of ReadCard, and both are restored
    // before the result is handled. The fields are cleared first, so a failed or cancelled read
    // leaves them empty.
    m_btStart->setEnabled(false);
    m_pbRead->show();
    m_edCardNo->clear();
    m_edCardFam->clear();
    TCardRec card{};
    const int code = ReadCard(true, port, card);
    m_pbRead->hide();
    m_btStart->setEnabled(true);
    // Code 32 gets its own message pointing at the reader, 33 returns without a message, and any
    // other non-zero code is turned into text by DriverErrorText.
    if (code == 32) {
        Msg::error(QStringLiteral("Ошибка чтения:\r\nПроверьте контрольный считыватель"));
        return;
    }
    if (code == 33)
        return; // cancelled by the operator
    if (code != 0) {
        Msg::error(DriverErrorText(code));
        return;
    }
    // A card already in the database that is listed on the second tab is selected there instead of
    // being typed in. Otherwise, including a known card that is not listed, its number and series
    // fill the first tab's fields.
    const int existing =
        PassRepository(m_ctx.dm().mainDb()).cardOf(int(card.CardNo), int(card.CardFam));
    if (existing != 0 && locateExisting(existing))
        return;
    m_edCardNo->setText(QString::number(card.CardNo));
    m_edCardFam->setText(QString::number(card.CardFam));
}

void TfrmNewCards::titleClick(int column)
{
    // Only the number, series and owner titles sort and search; clicks on the other titles are
    // ignored.
    if (column != ColNumber && column != ColSeries && column != ColOwner)
        return;
    // The list is sorted ascending, the search box is labelled with the column title and emptied,
    // and the pass that was current stays current after sorting.
    const int keep = currentExistingCard();
    m_proxy->sort(column, Qt::AscendingOrder);
    m_searchColumn = column;
    m_lbSearch->setText(m_model->headerData(column, Qt::Horizontal).toString());
    m_lbSearch->show();
    m_edSearch->clear();
    m_edSearch->show();
    if (keep != 0)
        locateExisting(keep);
    m_edSearch->setFocus();
}

void TfrmNewCards::searchEdited(const QString& text)
{
    // The text is forced to upper case with the cursor kept in place. Then the first row, in the
    // current sort order, whose trimmed value in the chosen column starts with the text (ignoring
    // case) becomes current. For example, typing 'ив' after clicking Владелец shows 'ИВ' and moves
    // to the first owner beginning with 'Ив'.
    const QString upper = text.toUpper();
    if (upper != text) {
        const int pos = m_edSearch->cursorPosition();
        m_edSearch->setText(upper);
        m_edSearch->setCursorPosition(pos);
    }
    // Nothing moves when no column has been chosen, the text is empty or no row matches.
    if (m_searchColumn < 0 || upper.isEmpty())
        return;
    for (int r = 0; r < m_proxy->rowCount(); ++r) {
        const QString value =
            m_proxy->index(r, m_searchColumn).data(Qt::DisplayRole).toString().trimmed();
        if (value.startsWith(upper, Qt::CaseInsensitive)) {
            const QModelIndex idx = m_proxy->index(r, m_searchColumn);
            m_dgCards->setCurrentIndex(idx);
            m_dgCards->scrollTo(idx);
            return;
        }
    }
}

void TfrmNewCards::offerTransfer(int staffId)
{
    // The offer is skipped while the gateway link is down or when the operator declines. On
    // consent, a log window parented to the dialog's parent is prepared with the person's transfer
    // and shown modally until it is closed.
    if (!m_ctx.gateway().isConnected())
        return;
    if (!Msg::question(
            QStringLiteral("Права пропуска будут переданы в аппаратуру при "
                           "перезагрузке.\r\nПередать права доступа сотрудника сейчас?")))
        return;
    TfrmLog window(parentWidget());
    SyncWorkers::PreparePersonTransfer(window, m_ctx.dmf(), staffId);
    window.exec();
}
