#include <QObject>
#include <QPointer>

#include "app/appcontext.h"
#include "app/startupstate.h"
#include "events/filterexpr.h"
#include "events/filtertarget.h"
#include "events/ui/frmfilt.h"
#include "events/ui/frmfiltdepart.h"
#include "staff/audittrail.h"
#include "staff/stafflistquery.h"
#include "staff/ui/frmstaff.h"
#include "staff/ui/staffareahooks.h"

// The selections of the staff register: the builder and the selection by department work on
// the staff list through this data set, which turns the parsed filter into the list's bound
// condition. One lives with each register (a child of it), so the filter and the builder's rows
// stay while the area does.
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
    explicit StaffListSelection(TfrmStaff& frame) : QObject(&frame), m_frame(frame)
    {
        setObjectName(QStringLiteral("StaffListSelection"));
    }

    static StaffListSelection& of(TfrmStaff& frame)
    {
        for (QObject* child : frame.children())
            if (auto* s = dynamic_cast<StaffListSelection*>(child))
                return *s;
        return *new StaffListSelection(frame);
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
        for (const StaffListRow& r : StaffListQuery(m_frame.database()).rows()) {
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
            m_builder = new TfrmFILT(&m_frame);
        return *m_builder;
    }

private:
    void apply()
    {
        QVariantList params;
        const QString condition = m_on ? m_filter.sql(params) : QString();
        m_frame.setSelection(condition, params, m_on ? m_note : QString(), !m_filter.isEmpty());
    }

    TfrmStaff& m_frame;
    QString m_text;
    FilterExpr m_filter;
    bool m_on = false;
    QString m_note;
    QPointer<TfrmFILT> m_builder;
};

void runSelection(TfrmStaff& frame, StaffAreaHooks::Selection which)
{
    StaffListSelection& target = StaffListSelection::of(frame);
    switch (which) {
    case StaffAreaHooks::Selection::Build: {
        TfrmFILT& builder = target.builder();
        // Named selections are the operator's own; the database may have been switched.
        const QString op = frame.context().state().OperatorName;
        builder.setSelectionStore(frame.database(),
                                  op.isEmpty() ? AuditTrail::currentOperator() : op,
                                  SavedSelections::Kind::Staff);
        builder.Prepare(target);
        builder.exec();
        break;
    }
    case StaffAreaHooks::Selection::Apply:
        target.setFiltered(!target.filtered());
        break;
    case StaffAreaHooks::Selection::ByDepartment: {
        TfrmFiltDepart dialog(frame.database(), target, &frame);
        dialog.selectDepart(frame.currentDepart());
        dialog.exec();
        if (target.filtered())
            target.setNote(QStringLiteral("по подразделению"));
        break;
    }
    }
}

// Set once at start-up: the register enables its selection commands when it finds the hook.
const struct StaffSelectionsRegistration
{
    StaffSelectionsRegistration() { StaffAreaHooks::staffSelection = runSelection; }
} registration;

} // namespace
