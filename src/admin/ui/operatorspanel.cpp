/*
 * Shows the operators of the open database in a two-column table and edits them. The name cell
 * carries each operator's global number and rights string in user roles. Selecting a row sets the
 * seven rights check boxes, and clicking a box writes the new rights string and reloads. Adding,
 * editing and deleting go through askOperator, which rejects names that are already taken, and
 * each change ends with loadOperators, which re-reads the table. m_loading keeps operatorSelected
 * from acting while the model is being rebuilt. Only the administrator may change anything, and
 * the operator named ADMIN can never be deleted nor have its rights changed.
 */
#include "admin/ui/operatorspanel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <array>
#include <optional>

#include "admin/ui/fradminmain.h"
#include "app/appcontext.h"
#include "app/dmscd77.h"
#include "app/operators.h"
#include "app/startupstate.h"
#include "app/ui/fmlogin.h"
#include "app/ui/slotguard.h"
#include "common/messageservice.h"
#include "database/dberror.h"

namespace {

// Shown whenever a command is refused for lack of rights or of a selected operator.
const char* const kNoAccess = "Доступ закрыт";
// The password column shows that a password exists, never anything of it.
const char* const kMasked = "********";
// User roles on the name cell: the operator's global number, and its rights string.
constexpr int kGlobalRole = Qt::UserRole + 1;
constexpr int kAboutRole = Qt::UserRole + 2;

QPushButton* button(const char* name, const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

OperatorsPanel::OperatorsPanel(TfrAdminMain& frame, AppContext& context, QWidget* parent)
    : QGroupBox(QStringLiteral(" Пользователи "), parent), m_frame(frame), m_ctx(context)
{
    setObjectName(QStringLiteral("paOperators"));
    auto* opLayout = new QHBoxLayout(this);
    // Two columns, the operator's name and the masked password, and no rows until loadOperators
    // runs.
    m_operators = new QStandardItemModel(0, 2, this);
    m_operators->setHorizontalHeaderLabels(
        {QStringLiteral("Пользователь"), QStringLiteral("Пароль")});
    m_dgPassword = new QTableView(this);
    m_dgPassword->setObjectName(QStringLiteral("dgPassword"));
    m_dgPassword->setModel(m_operators);
    m_dgPassword->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_dgPassword->setSelectionMode(QAbstractItemView::SingleSelection);
    m_dgPassword->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_dgPassword->verticalHeader()->hide();
    m_dgPassword->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // Tab leaves the grid for the next control; the arrows move between rows.
    m_dgPassword->setTabKeyNavigation(false);
    opLayout->addWidget(m_dgPassword, 1);

    m_gbRights = new QGroupBox(QStringLiteral(" Доступ к подсистемам "), this);
    m_gbRights->setObjectName(QStringLiteral("gbRights"));
    auto* rLayout = new QVBoxLayout(m_gbRights);
    const std::pair<const char*, const char*> rights[] = {{"cbAdmin", "Работа с базами данных"},
                                                          {"cbConfig", "Конфигуратор"},
                                                          {"cbMonitor", "Управление"},
                                                          {"cbStaff", "Персонал"},
                                                          {"cbReport", "Отчеты"},
                                                          {"CbAccessFlat", "Доступ в помещения"},
                                                          {"CbTimesheet", "Табельный учет"}};
    for (int i = 0; i < 7; ++i) {
        auto* cb = new QCheckBox(QString::fromUtf8(rights[i].second), m_gbRights);
        cb->setObjectName(QString::fromLatin1(rights[i].first));
        // The tag is the right's number, 1 to 7, that Operators::grants takes.
        cb->setProperty("tag", i + 1);
        rLayout->addWidget(cb);
        m_rights << cb;
        // clicked fires only for user clicks, not for the setChecked calls in operatorSelected, so
        // filling the boxes does not write rights.
        connect(cb, &QCheckBox::clicked, this, [this, i] { rightClicked(i); });
    }
    rLayout->addSpacing(8);
    m_btAddUser = button("btAddUser", QStringLiteral("Добавить пользователя"), m_gbRights);
    m_btEditUser = button("btEditUser", QStringLiteral("Изменить имя/пароль"), m_gbRights);
    m_btDelUser = button("btDelUser", QStringLiteral("Удалить пользователя"), m_gbRights);
    rLayout->addWidget(m_btAddUser);
    rLayout->addWidget(m_btEditUser);
    rLayout->addWidget(m_btDelUser);
    rLayout->addStretch();
    opLayout->addWidget(m_gbRights);

    connect(m_btAddUser, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { AddOperator(); }); });
    connect(m_btEditUser, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { EditOperator(); }); });
    connect(m_btDelUser, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { DeleteOperator(); }); });
    // Follows the current row, whether it changes by mouse, by arrow keys or by setCurrentIndex in
    // loadOperators.
    connect(m_dgPassword->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { operatorSelected(); });
}

QList<QWidget*> OperatorsPanel::tabOrder() const
{
    QList<QWidget*> order{m_dgPassword};
    for (QCheckBox* cb : m_rights)
        order << cb;
    order << m_btAddUser << m_btEditUser << m_btDelUser;
    return order;
}

bool OperatorsPanel::mayManageOperators() const
{
    // All three conditions must hold: the administrator, an available database, and an open
    // connection.
    return m_frame.isAdministrator() && m_ctx.state().DbAvailable && m_ctx.dm().mainDb().isOpen();
}

void OperatorsPanel::activate()
{
    const bool admin = m_frame.isAdministrator();
    const bool manage = mayManageOperators();
    setEnabled(manage);
    // Only the administrator sees the password column, even though it only ever shows the mask.
    m_dgPassword->setColumnHidden(1, !admin);
    m_btAddUser->setEnabled(manage);
    m_btEditUser->setEnabled(manage);
    // Stays disabled until loadOperators → operatorSelected decides from the selected row.
    m_btDelUser->setEnabled(false);
    // The current operator is selected when present.
    loadOperators(m_ctx.state().OperatorGlobal);
    if (admin)
        m_dgPassword->setFocus();
}

void OperatorsPanel::deactivate()
{
    closeOperators();
}

void OperatorsPanel::loadOperators(int selectGlobal)
{
    // Removing and appending rows moves the current row. While the flag is set, operatorSelected
    // returns at once, and it runs once at the end instead.
    m_loading = true;
    m_operators->removeRows(0, m_operators->rowCount());
    QList<OperatorRecord> list;
    if (m_frame.host() && m_ctx.state().DbAvailable && m_ctx.dm().mainDb().isOpen()) {
        try {
            Operators ops(m_ctx.dm().mainDb());
            list = ops.list();
        } catch (const DbError&) {
            // A read error leaves the table empty instead of failing.
            list.clear();
        }
    }
    // The first row is selected by default. A row whose global number matches selectGlobal
    // replaces it, and the last match wins.
    int selectRow = list.isEmpty() ? -1 : 0;
    for (const OperatorRecord& op : list) {
        auto* name = new QStandardItem(op.name);
        name->setData(op.global, kGlobalRole);
        name->setData(op.about, kAboutRole);
        auto* password = new QStandardItem(QString::fromLatin1(kMasked));
        m_operators->appendRow({name, password});
        if (op.global == selectGlobal)
            selectRow = m_operators->rowCount() - 1;
    }
    m_loading = false;
    if (selectRow >= 0)
        m_dgPassword->setCurrentIndex(m_operators->index(selectRow, 0));
    // Called even when the list is empty, so the boxes and the delete button are cleared.
    operatorSelected();
}

void OperatorsPanel::closeOperators()
{
    m_loading = true;
    m_operators->removeRows(0, m_operators->rowCount());
    m_loading = false;
    operatorSelected();
}

int OperatorsPanel::selectedGlobal() const
{
    const QModelIndex i = m_dgPassword->currentIndex();
    // 0 means no current row. Every command treats 0 as "no operator selected".
    return i.isValid() ? m_operators->index(i.row(), 0).data(kGlobalRole).toInt() : 0;
}

QString OperatorsPanel::selectedName() const
{
    const QModelIndex i = m_dgPassword->currentIndex();
    return i.isValid() ? m_operators->index(i.row(), 0).data().toString() : QString();
}

QString OperatorsPanel::selectedAbout() const
{
    const QModelIndex i = m_dgPassword->currentIndex();
    return i.isValid() ? m_operators->index(i.row(), 0).data(kAboutRole).toString() : QString();
}

bool OperatorsPanel::selectedIsAdministrator() const
{
    // The same name test as TfrAdminMain::isAdministrator, applied to the selected row.
    return selectedName().trimmed().toUpper() == QLatin1String("ADMIN");
}

void OperatorsPanel::operatorSelected()
{
    if (m_loading)
        return;
    const bool any = selectedGlobal() != 0;
    // The delete button and the check boxes are active only for a selected operator, in a state
    // where operators may be managed, and never for ADMIN.
    const bool editable = any && mayManageOperators() && !selectedIsAdministrator();
    m_btDelUser->setEnabled(editable);
    // Padded with spaces to at least seven characters before the seven rights are read from it.
    const QString about = selectedAbout().leftJustified(7, QLatin1Char(' '));
    for (int i = 0; i < m_rights.size(); ++i) {
        m_rights[i]->setEnabled(editable);
        // With no selection, every box is unchecked.
        m_rights[i]->setChecked(any && Operators::grants(about, i + 1));
    }
}

void OperatorsPanel::rightClicked(int index)
{
    // value() returns null for an index outside the list.
    QCheckBox* cb = m_rights.value(index);
    const int global = selectedGlobal();
    if (!cb)
        return;
    if (!mayManageOperators() || global == 0 || selectedIsAdministrator()) {
        // Nobody but the administrator changes rights, and the administrator's never change.
        cb->setChecked(!cb->isChecked());
        return;
    }
    std::array<bool, 7> checks{};
    // The new rights are built from all seven boxes, with the clicked one already in its new
    // state.
    for (int i = 0; i < 7; ++i)
        checks[i] = m_rights[i]->isChecked();
    try {
        Operators ops(m_ctx.dm().mainDb());
        // The new string is built from the boxes and the operator's present string.
        ops.setRights(global, Operators::rightsString(checks, selectedAbout()));
    } catch (const DbError&) {
        Msg::error(QStringLiteral("Ошибка при изменении прав доступа"));
        cb->setChecked(!cb->isChecked());
        return;
    }
    // Re-reads the table and keeps the same operator selected, so the boxes show what was stored.
    loadOperators(global);
}

bool OperatorsPanel::askOperator(const QString& caption, QString& name, QString& password,
                                 bool nameEditable, int ownGlobal)
{
    TfmLogin dlg(caption, this);
    dlg.setNameEditable(nameEditable);
    // ownGlobal is 0 when adding, and the operator's number when editing.
    if (ownGlobal != 0)
        dlg.setPasswordPlaceholder(QStringLiteral("не изменяется, если пусто"));
    // Kept so the trimmed name can be compared with the one the edit started from.
    const QString original = name;
    for (;;) {
        if (!dlg.ask(name, password))
            return false;
        name = name.trimmed();
        // Editing while keeping the name, even in another case ("guard" to "GUARD"), is accepted
        // without a lookup.
        if (ownGlobal != 0 && name.compare(original.trimmed(), Qt::CaseInsensitive) == 0)
            return true;
        std::optional<OperatorRecord> other;
        try {
            other = Operators(m_ctx.dm().mainDb()).findByName(name);
        } catch (const DbError&) {
            // A failed lookup counts as no clash.
            other.reset();
        }
        // A name held by the operator being edited is not a clash. Example: editing number 5 into
        // a name that number 8 holds is refused, and the dialog asks again.
        if (!other || other->global == ownGlobal)
            return true;
        Msg::error(QStringLiteral("Пользователь") + QLatin1Char(' ') + QLatin1Char('"') + name +
                   QLatin1Char('"') + QLatin1Char(' ') + QStringLiteral("уже есть в системе"));
        // Both fields are emptied and the dialog asks again. Only cancelling ends the loop with
        // false.
        name.clear();
        password.clear();
        dlg.focusName();
    }
}

void OperatorsPanel::AddOperator()
{
    if (!mayManageOperators()) {
        Msg::error(QString::fromUtf8(kNoAccess));
        return;
    }
    QString name, password;
    if (!askOperator(QStringLiteral("Добавление пользователя"), name, password, true, 0))
        return;
    // 0 stands for failure, whether add returned it or a DbError was thrown.
    int global = 0;
    try {
        Operators ops(m_ctx.dm().mainDb());
        ops.GetZNList();
        global = ops.add(password, name, QStringLiteral("      "));
    } catch (const DbError&) {
        global = 0;
    }
    // Once the database call is done, the typed password's characters are overwritten with zeros.
    password.fill(QLatin1Char('\0'));
    if (global == 0) {
        Msg::error(QStringLiteral("Ошибка при добавлении пользователя"));
        // After a failure the current selection is kept.
        loadOperators(selectedGlobal());
        return;
    }
    // The new operator is selected.
    loadOperators(global);
}

void OperatorsPanel::EditOperator()
{
    const int global = selectedGlobal();
    if (!mayManageOperators() || global == 0) {
        Msg::error(QString::fromUtf8(kNoAccess));
        return;
    }
    const bool admin = selectedIsAdministrator();
    QString name = selectedName();
    QString password;
    // The name field is editable except for the administrator. ownGlobal lets the operator keep
    // its own name.
    if (!askOperator(QStringLiteral("Изменение имени/пароля"), name, password, !admin, global))
        return;
    // The administrator keeps its name whatever the dialog returned.
    if (admin)
        name = selectedName();
    try {
        Operators(m_ctx.dm().mainDb()).setNameAndPassword(global, name, password);
    } catch (const DbError&) {
        // The error is reported, but the table is still reloaded below.
        Msg::error(QStringLiteral("Ошибка при корректировке имени/пароля пользователя"));
    }
    password.fill(QLatin1Char('\0'));
    loadOperators(global);
}

void OperatorsPanel::DeleteOperator()
{
    const int global = selectedGlobal();
    // Refused without a selection, and always for the operator named ADMIN.
    if (!mayManageOperators() || global == 0 || selectedIsAdministrator()) {
        Msg::error(QString::fromUtf8(kNoAccess));
        return;
    }
    // The default button of this question is "No", and the question names the operator to be
    // deleted.
    if (!Msg::questionDefaultNo(QStringLiteral("Вы действительно хотите удалить пользователя") +
                                QLatin1Char(' ') + QLatin1Char('"') + selectedName() +
                                QLatin1Char('"') + QStringLiteral(" ?")))
        return;
    try {
        Operators ops(m_ctx.dm().mainDb());
        ops.GetZNList();
        ops.remove(global);
    } catch (const DbError&) {
        Msg::error(QStringLiteral("Ошибка при удалении пользователя"));
    }
    // Reloaded whether the delete succeeded or not. No operator number is passed, so the deleted
    // one is not asked for.
    loadOperators();
}
