#include "events/ui/staffselections.h"

#include <QObject>
#include <QPointer>

#include "app/appcontext.h"
#include "app/dmscd77.h"
#include "app/staffselection.h"
#include "app/startupstate.h"
#include "app/ui/areadescriptor.h"
#include "events/filterexpr.h"
#include "events/filtertarget.h"
#include "events/ui/frmfilt.h"
#include "events/ui/frmfiltdepart.h"
#include "staff/audittrail.h"
#include "staff/stafflistquery.h"

// The selections of the staff register: the builder and the selection by department work on
// the staff list through this data set, which turns the parsed filter into the list's bound
// condition and asks the register to narrow its list by it. One lives with each register (a
// child of the widget the command comes from), so the filter and the builder's rows stay while
// the area does.
namespace {

enum Column { TabNo, StaffName, Ocupate, Depart, Chem };

const FilterFields& staffFields()
{
    static const FilterFields fields{{
        {QStringLiteral("TAB_NO"), QStringLiteral("Таб №"), FilterType::Text,
         QStringLiteral("TRIM(S.TAB_NO)"), TabNo},
        {QStringLiteral("STAFF_NAME"), QStringLiteral("Сотрудник"), FilterType::Text,
         StaffListQuery::nameSql(QStringLiteral("S")), StaffName},
        {QStringLiteral("OCUPATES"), QStringLiteral("Должность"), FilterType::Text,
         QStringLiteral("L1.NAME"), Ocupate},
        {QStringLiteral("DEPART"), QStringLiteral("Подразделение"), FilterType::Text,
         QStringLiteral("L2.NAME"), Depart},
        {QStringLiteral("CHEMS"), QStringLiteral("Схема"), FilterType::Text,
         QStringLiteral("C.NAME"), Chem},
    }};
    return fields;
}

class StaffListSelection : public QObject, public IFilterTarget
{
public:
    StaffListSelection(QWidget* owner, AppContext& context, const StaffSelection& staff)
        : QObject(owner), m_owner(owner), m_ctx(context), m_staff(staff)
    {
        setObjectName(QStringLiteral("StaffListSelection"));
    }

    // The one kept by the register (the widget the command came from).
    static StaffListSelection& of(QWidget* owner, AppContext& context, const StaffSelection& staff)
    {
        for (QObject* child : owner->children())
            if (auto* s = dynamic_cast<StaffListSelection*>(child))
                return *s;
        return *new StaffListSelection(owner, context, staff);
    }

    QString dataSetName() const override { return QStringLiteral("qSTAFF0"); }
    const FilterFields& filterFields() const override { return staffFields(); }
    QString filterText() const override { return m_text; }
    bool filtered() const override { return m_on; }

    void setFilter(const QString& text, bool on) override
    {
        const FilterExpr parsed = FilterExpr::parse(text, staffFields()); // throws FilterError
        m_text = text;
        m_filter = parsed;
        m_on = on && !parsed.isEmpty();
        m_note.clear();
        apply();
    }

    void setFiltered(bool on) override
    {
        m_on = on && !m_filter.isEmpty();
        apply();
    }

    QStringList distinctValues(const QString& field) const override
    {
        const FilterField* f = staffFields().find(field);
        QStringList out;
        if (!f)
            return out;
        for (const StaffListRow& r : StaffListQuery(m_ctx.dm().mainDb()).rows()) {
            const QString v =
                QStringList{r.tabNo.trimmed(), r.staffName, r.ocupate, r.depart, r.chem}.value(
                    f->column);
            if (!v.trimmed().isEmpty() && !out.contains(v))
                out << v;
        }
        out.sort(Qt::CaseInsensitive);
        return out;
    }

    void setNote(const QString& note)
    {
        m_note = note;
        apply();
    }

    TfrmFILT& builder()
    {
        if (!m_builder)
            m_builder = new TfrmFILT(m_owner);
        return *m_builder;
    }

private:
    void apply()
    {
        StaffSelection::Narrowing n;
        n.condition = m_on ? m_filter.sql(n.params) : QString();
        n.note = m_on ? m_note : QString();
        n.canToggle = !m_filter.isEmpty();
        m_staff.requestNarrowing(n);
    }

    QWidget* m_owner;
    AppContext& m_ctx;
    const StaffSelection& m_staff;
    QString m_text;
    FilterExpr m_filter;
    bool m_on = false;
    QString m_note;
    QPointer<TfrmFILT> m_builder;
};

void runSelection(AppContext& context, const StaffSelection& staff, QWidget* parent,
                  ActionSlot which)
{
    if (!parent)
        return;
    StaffListSelection& target = StaffListSelection::of(parent, context, staff);
    const QSqlDatabase db = context.dm().mainDb();
    switch (which) {
    case ActionSlot::StaffSelectionBuild: {
        TfrmFILT& builder = target.builder();
        // Named selections are the operator's own; the database may have been switched.
        const QString op = context.state().OperatorName;
        builder.setSelectionStore(db, op.isEmpty() ? AuditTrail::currentOperator() : op,
                                  SavedSelections::Kind::Staff);
        builder.Prepare(target);
        builder.exec();
        break;
    }
    case ActionSlot::StaffSelectionApply:
        target.setFiltered(!target.filtered());
        break;
    case ActionSlot::StaffSelectionByDepartment: {
        TfrmFiltDepart dialog(db, target, parent);
        dialog.selectDepart(staff.currentDepart());
        dialog.exec();
        if (target.filtered())
            target.setNote(QStringLiteral("по подразделению"));
        break;
    }
    default:
        break;
    }
}

} // namespace

QList<StaffAction> StaffSelections::actions()
{
    QList<StaffAction> out;
    for (ActionSlot slot : {ActionSlot::StaffSelectionBuild, ActionSlot::StaffSelectionApply,
                            ActionSlot::StaffSelectionByDepartment}) {
        StaffAction a;
        a.slot = slot;
        a.objectName = QStringLiteral("staffSelections");
        // The selection is the caller's published one: the register's, or the list of the
        // room-access area.
        a.run = [slot](AppContext& context, IFrameHost*, const StaffSelection& staff,
                       QWidget* parent) { runSelection(context, staff, parent, slot); };
        out << a;
    }
    return out;
}
