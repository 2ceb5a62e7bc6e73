// What the main window opens from the two libraries: the time sheets (a side button and task
// item) and the directories of the Lister library.
#include <QIcon>
#include <QWidget>

#include "app/appcontext.h"
#include "app/dmscd77.h"
#include "app/librarycall.h"
#include "app/startupstate.h"
#include "app/ui/arearegistry.h"
#include "common/apphome.h"
#include "common/messageservice.h"
#include "common/ui/framehost.h"

namespace {

// Uses the state's program directory when it is set, else the running executable's directory; both
// library calls below get this as their base path.
QString programDir(const AppContext& context)
{
    const QString dir = context.state().ProgramDir;
    return dir.isEmpty() ? AppHome::programDir() : dir;
}

// Directory editing needs either the admin or the staff right; the extra-fields entry below
// demands admin alone.
bool mayEditLists(const AppContext& c)
{
    return c.state().right(TagAdmin) || c.state().right(TagStaff);
}

// A directory entry is enabled only while the state reports the database available and the main
// connection is actually open.
bool mainOpen(const AppContext& c)
{
    return c.state().DbAvailable && c.dm().mainDb().isOpen();
}

// The field editor's last chosen object, kept between calls for the run.
int g_lastFieldObject = 0;

// The immediately invoked lambda builds the descriptor once, during static initialisation.
const AreaRegistration timesheet{[] {
    AreaDescriptor d;
    d.tag = TagTimesheet;
    d.className = QStringLiteral("Timesheet");
    d.buttonName = QStringLiteral("sbTimesheet");
    d.buttonLabel = QStringLiteral("Табельный учет");
    d.icon = QStyle::SP_FileDialogListView;
    d.sideOrder = 80;
    d.taskText = QStringLiteral("Табельный учет");
    d.needsHealthyDatabase = true;
    d.launch = [](AppContext& context, QWidget* window) {
        const QRect g = window->geometry();
        const QIcon icon = window->windowIcon();
        // The time-sheet window is given the main window's current top, left, width and height, in
        // that order, along with its icon.
        RunTimesheet(programDir(context), window, g.top(), g.left(), g.width(), g.height(),
                     const_cast<QIcon*>(&icon));
    };
    return d;
}()};

const AreaRegistration lister{[] {
    AreaDescriptor d;
    d.className = QStringLiteral("Lister");
    const QString noRights = QStringLiteral("У Вас недостаточно прав для работы со справочниками!");
    // Builds one launcher per directory code. The rights are checked again each time it runs, not
    // only through the enable test, and lookupsChanged is emitted after the directory is closed.
    auto openList = [noRights](const QString& code) {
        return [noRights, code](AppContext& c, IFrameHost&, QWidget*) {
            if (!mayEditLists(c)) {
                Msg::information(noRights);
                return;
            }
            ListerOpenList(code, programDir(c));
            Q_EMIT c.lookupsChanged();
        };
    };
    auto listsEnabled = [](const AppContext& c) { return mayEditLists(c) && mainOpen(c); };
    d.directories = {
        {QStringLiteral("miPosts"), QStringLiteral("Перечень должностей"), 10, 1,
         openList(QStringLiteral("Ocupates")), listsEnabled},
        {QStringLiteral("miDeparts"), QStringLiteral("Перечень подразделений"), 20, 0,
         openList(QStringLiteral("DEPART")), listsEnabled},
        {QStringLiteral("miChems"), QStringLiteral("Графики работы"), 30, -1,
         [noRights](AppContext& c, IFrameHost&, QWidget*) {
             if (!mayEditLists(c)) {
                 Msg::information(noRights);
                 return;
             }
             ListerEditChems(programDir(c));
             // Schedules show in the staff and room-access grids.
             Q_EMIT c.schedulesChanged();
             Q_EMIT c.lookupsChanged();
         },
         listsEnabled},
        {QStringLiteral("miFields"), QStringLiteral("Дополнительные данные"), 40, -1,
         [](AppContext& c, IFrameHost&, QWidget*) {
             if (!c.state().right(TagAdmin)) {
                 Msg::information(QStringLiteral("У Вас Недостаточно ПРАВ для работы!"));
                 return;
             }
             // Unlike the other entries, lookupsChanged follows only a true result from the field
             // editor.
             if (ListerEditFields(g_lastFieldObject, programDir(c)))
                 Q_EMIT c.lookupsChanged();
         },
         [](const AppContext& c) { return c.state().right(TagAdmin) && mainOpen(c); }},
    };
    return d;
}()};

} // namespace
