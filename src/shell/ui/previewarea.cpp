// The report preview is opened by the report service only (no side button).
#include "app/ui/arearegistry.h"
#include "common/ui/frmpreview.h"

namespace {
const AreaRegistration preview{[] {
    AreaDescriptor d;
    d.className = QStringLiteral("TfrmPreview");
    d.frameName = QStringLiteral("FrmPreview");
    d.create = [](QWidget* parent, AppContext&) -> Tframe0* { return new TfrmPreview(parent); };
    return d;
}()};
} // namespace
