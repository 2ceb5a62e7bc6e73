// The configuration's dialogs the room-access area opens, installed at start-up.
#include "app/ui/zonedialogservice.h"
#include "configuration/accesstemplates.h"
#include "configuration/ui/frmcopy4device.h"
#include "configuration/ui/frmcopyzone3.h"
#include "configuration/ui/frmcopyzone4.h"
#include "configuration/ui/frmholey.h"
#include "configuration/ui/timzonform.h"
#include "configuration/ui/tzoneaccform.h"

namespace {

// Implements IZoneDialogService by running each configuration dialog modally and turning its
// result into the service's types.
class ZoneDialogs final : public IZoneDialogService
{
public:
    void editZones(const QSqlDatabase& db, int deviceId, QWidget* parent) override
    {
        TTimZonForm form(db, deviceId, parent);
        form.exec();
    }

    bool copyZones(const QSqlDatabase& db, int sourceDeviceId, QWidget* parent) override
    {
        TfrmCopy4Device form(db, sourceDeviceId, parent);
        form.exec();
        // copied() is read after exec returns, whichever button closed the dialog.
        return form.copied();
    }

    void editHolidays(const QSqlDatabase& db, QWidget* parent) override
    {
        TfrmHoley form(db, parent);
        form.exec();
    }

    std::optional<int> chooseZone(const QSqlDatabase& db, int deviceId, int currentZone,
                                  QWidget* parent) override
    {
        const auto choice = TTZoneAccForm::chooseZone(db, deviceId, currentZone, parent);
        // Only the zone number is passed on; a cancel or an empty choice gives nullopt.
        return choice ? std::optional<int>(choice->zone) : std::nullopt;
    }

    void createAccessTemplate(const QSqlDatabase& db, int staffId, QWidget* parent) override
    {
        CreateAccessTemplate(db, staffId, parent);
    }

    bool applyAccessTemplate(const QSqlDatabase& db, const QList<StaffRow>& staff,
                             QWidget* parent) override
    {
        // Converts each service StaffRow into AccessTemplates::StaffRow, field by field and in the
        // same order.
        QList<AccessTemplates::StaffRow> rows;
        for (const StaffRow& r : staff)
            rows << AccessTemplates::StaffRow{r.id, r.name, r.position, r.department, r.schedule};
        return ApplyAccessTemplate(db, rows, parent);
    }
};

// Runs during static initialization of this unit. The function-local static lives until program
// exit, so the pointer passed to install stays valid.
const bool installed = [] {
    static ZoneDialogs service;
    IZoneDialogService::install(&service);
    return true;
}();

} // namespace
