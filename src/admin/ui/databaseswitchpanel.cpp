/*
 * Four buttons of the admin frame each run one database operation inside RunGuarded. Each
 * operation checks that the frame has a host and collects a directory or server alias, asking the
 * operator when none was passed. It then hands switchWith a lambda that does the switch.
 * switchWith refuses while the driver is busy, closes the work areas in the way the kind requires,
 * and builds a DatabaseSwitch with two hooks. It runs the lambda, brings a frame back, rewrites
 * the status line, and emits databaseChanged on success. Creation over an open database is refused
 * to non-administrators, both by the button state and inside the operations.
 */
#include "admin/ui/databaseswitchpanel.h"

#include <QGridLayout>
#include <QPushButton>

#include "admin/ui/fmselectdr.h"
#include "admin/ui/fmserverdb.h"
#include "admin/ui/fradminmain.h"
#include "app/appcontext.h"
#include "app/appsettings.h"
#include "app/databaseswitch.h"
#include "app/dmscd77.h"
#include "app/startupstate.h"
#include "app/ui/arearegistry.h"
#include "app/ui/slotguard.h"
#include "common/messageservice.h"
#include "common/ui/busyscope.h"
#include "common/ui/framehost.h"
#include "controllers/drivergateway.h"
#include "database/dbcreator.h"

namespace {

// These texts are shown through QString::fromUtf8.
const char* const kNotClosed = "Не удалось корректно закрыть активную БД";
const char* const kNoAccess = "Доступ закрыт";

QPushButton* button(const char* name, const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

DatabaseSwitchPanel::DatabaseSwitchPanel(TfrAdminMain& frame, AppContext& context, QWidget* parent)
    : QWidget(parent), m_frame(frame), m_ctx(context)
{
    setObjectName(QStringLiteral("paDatabaseSwitch"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    m_btNewDB = button("btNewDB", QStringLiteral("Создать новую БД"), this);
    m_btChangeDB = button("btChangeDB", QStringLiteral("Перейти к другой БД"), this);
    m_btNewServerDB = button("btNewServerDB", QStringLiteral("Создать БД на сервере"), this);
    m_btChangeServerDB =
        button("btChangeServerDB", QStringLiteral("Перейти к БД на сервере"), this);
    grid->addWidget(m_btNewDB, 0, 0);
    grid->addWidget(m_btChangeDB, 1, 0);
    grid->addWidget(m_btNewServerDB, 0, 1);
    grid->addWidget(m_btChangeServerDB, 1, 1);

    connect(m_btNewDB, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { CreateNewDatabase(); }); });
    connect(m_btChangeDB, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { ChangeDatabase(); }); });
    connect(m_btNewServerDB, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { CreateNewServerDatabase(); }); });
    connect(m_btChangeServerDB, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { ChangeToServerDatabase(); }); });
}

QList<QPushButton*> DatabaseSwitchPanel::buttons() const
{
    return {m_btNewDB, m_btChangeDB, m_btNewServerDB, m_btChangeServerDB};
}

void DatabaseSwitchPanel::enableButtons()
{
    const StartupState& s = m_ctx.state();
    const bool admin = m_frame.isAdministrator();
    // Changing the database is always offered; only creation depends on the role.
    m_btChangeDB->setEnabled(true);
    m_btChangeServerDB->setEnabled(true);
    // Only the administrator creates a database over an open one.
    m_btNewDB->setEnabled(admin || !s.DbAvailable);
    m_btNewServerDB->setEnabled(admin || !s.DbAvailable);
}

int DatabaseSwitchPanel::frameIndex() const
{
    // Returns the position of this frame among the host's frames, or -1 when there is no host or
    // the frame is not there.
    IFrameHost* host = m_frame.host();
    for (int i = 0; host && i < host->frameCount(); ++i)
        if (host->frameAt(i) == &m_frame)
            return i;
    return -1;
}

void DatabaseSwitchPanel::reactivateFrame()
{
    // A frame that is not hosted activates itself directly.
    const int i = frameIndex();
    if (i >= 0)
        m_frame.host()->activateFrameAt(i);
    else
        m_frame.FrameActivate();
}

bool DatabaseSwitchPanel::closeWorkAreasForChange()
{
    IFrameHost* h = m_frame.host();
    bool canChange = true;
    // Work areas that declare they outlive the walk are only asked; they go once the new
    // database is logged in.
    const auto how = [this](Tframe0* f) {
        const AreaDescriptor* area = AreaRegistry::byFrameName(f->objectName());
        // This frame and registered areas with closesBeforeDatabaseSwitch false are only asked.
        // Areas with the flag set, and areas the registry does not know, are closed.
        return f == &m_frame || (area && !area->closesBeforeDatabaseSwitch) ? FrameWalk::AskOnly
                                                                            : FrameWalk::Close;
    };
    // On a refusal the host's current frame is activated again, the switch is marked as failed,
    // and the walk goes on. A non-null result from closeFrames also stops the switch.
    const Tframe0* refused = h->closeFrames(how, [&](Tframe0*) {
        Msg::information(QString::fromUtf8(kNotClosed));
        h->activateFrameAt(h->currentFrameIndex());
        canChange = false;
        return true; // the others are still closed
    });
    return canChange && !refused;
}

int DatabaseSwitchPanel::closeWorkAreasForCreate()
{
    bool selfRefused = false;
    const auto how = [this](Tframe0* f) {
        // Frames tagged TagAdmin are only asked here, like this one.
        return f == &m_frame || f->tag() == TagAdmin ? FrameWalk::AskOnly : FrameWalk::Close;
    };
    // Returning false stops the walk at the first refusal. Whenever this callback runs the result
    // is -1; the result is 0 only when closeFrames reports a refused frame without calling it.
    const Tframe0* refused = m_frame.host()->closeFrames(how, [&](Tframe0*) {
        Msg::information(QString::fromUtf8(kNotClosed));
        selfRefused = true;
        return false;
    });
    if (selfRefused)
        return -1;
    return refused ? 0 : 1;
}

void DatabaseSwitchPanel::discardOtherWorkAreas()
{
    m_frame.host()->closeFrames([this](Tframe0* f) {
        // Every frame except this one and any frame named FRADMINMAIN (case ignored) is discarded;
        // those two are skipped.
        return f != &m_frame && f->objectName().toUpper() != QLatin1String("FRADMINMAIN")
                   ? FrameWalk::Discard
                   : FrameWalk::Skip;
    });
}

bool DatabaseSwitchPanel::ChangeDatabase(const QString& wanted)
{
    if (!m_frame.host())
        return false;
    QString dir = wanted;
    // With no directory given, the dialog opens at the current DatabaseDir; cancelling it gives an
    // empty string and nothing happens.
    if (dir.isEmpty())
        dir = SelectDirectoryDialog(QStringLiteral("Выбор директории с БД системы Arvena-S-77"),
                                    QStringLiteral("Директория БД"), QStringLiteral("*.DB"), false,
                                    false, m_ctx.state().DatabaseDir, this);
    if (dir.isEmpty())
        return false;
    // `dir` is captured by reference, which holds because switchWith runs the lambda before this
    // function returns.
    return switchWith(SwitchKind::Change, [&dir](DatabaseSwitch& sw) { return sw.ChangeTo(dir); });
}

AliasDef DatabaseSwitchPanel::serverPreset() const
{
    const AliasDef current = AliasRegistry().alias(m_ctx.state().AliasName);
    // A non-server current alias gives an empty AliasDef, so the dialog opens without a preset.
    return current.isServer() ? current : AliasDef{};
}

bool DatabaseSwitchPanel::ChangeToServerDatabase(const AliasDef& wanted)
{
    if (!m_frame.host())
        return false;
    AliasDef server = wanted;
    // An alias without a database name counts as not given. The answer is remembered only when the
    // dialog is confirmed.
    if (server.database.isEmpty()) {
        server = TfmServerDb::remembered(false, serverPreset());
        if (!TfmServerDb::ask(QStringLiteral("Перейти к БД на сервере"), &server, this))
            return false;
        TfmServerDb::remember(server, false);
    }
    // The driver and alias name are overwritten whatever the caller passed, so the current alias
    // name is kept.
    server.driver = QStringLiteral("POSTGRES");
    server.name = m_ctx.state().AliasName;
    return switchWith(SwitchKind::Change,
                      [&server](DatabaseSwitch& sw) { return sw.ChangeToServer(server); });
}

bool DatabaseSwitchPanel::CreateNewDatabase()
{
    if (!m_frame.host())
        return false;
    StartupState& s = m_ctx.state();
    // Only the administrator creates a database over an open one.
    if (!m_frame.isAdministrator() && s.DbAvailable) {
        Msg::error(QString::fromUtf8(kNoAccess));
        return false;
    }
    const QString dir = SelectDirectoryDialog(
        QStringLiteral("Директория для новой БД"), QStringLiteral("Директория БД"),
        QStringLiteral("*.DB"), false, true, s.DatabaseDir, this);
    if (dir.isEmpty())
        return false;
    // A directory that already holds a database ends the operation here, with no message of its
    // own.
    if (!DirHasNoDatabase(dir))
        return false;
    return switchWith(SwitchKind::Create,
                      [&dir](DatabaseSwitch& sw) { return sw.CreateNewDatabaseIn(dir); });
}

bool DatabaseSwitchPanel::CreateNewServerDatabase(const AliasDef& wanted)
{
    if (!m_frame.host())
        return false;
    if (!m_frame.isAdministrator() && m_ctx.state().DbAvailable) {
        Msg::error(QString::fromUtf8(kNoAccess));
        return false;
    }
    AliasDef server = wanted;
    if (server.database.isEmpty()) {
        AliasDef preset = serverPreset();
        // The database name is cleared, so the new database is not prefilled with the current
        // one's name.
        preset.database.clear();
        server = TfmServerDb::remembered(true, preset);
        if (!TfmServerDb::ask(QStringLiteral("Создать БД на сервере"), &server, this))
            return false;
        TfmServerDb::remember(server, true);
    }
    server.driver = QStringLiteral("POSTGRES");
    server.name = m_ctx.state().AliasName;
    return switchWith(SwitchKind::Create,
                      [&server](DatabaseSwitch& sw) { return sw.CreateNewServerDatabase(server); });
}

bool DatabaseSwitchPanel::switchWith(SwitchKind kind,
                                     const std::function<bool(DatabaseSwitch&)>& run)
{
    // The link's command in flight belongs to the present database.
    if (m_ctx.driverBusy()) {
        Msg::information(DriverGateway::busyText());
        return false;
    }

    IFrameHost* host = m_frame.host();
    StartupState& s = m_ctx.state();
    TdmSCD77& dm = m_ctx.dm();
    const bool creating = kind == SwitchKind::Create;
    if (creating) {
        int closed = 0;
        {
            // The busy scope covers saving the start info and the close walk, and it ends before
            // the outcome is handled.
            BusyScope busy(host);
            if (s.DbAvailable)
                dm.UpdateStartInfo(false);
            closed = closeWorkAreasForCreate();
        }
        // 0 (another area refused) leaves the frames as the walk left them; only -1 brings this
        // frame back.
        if (closed <= 0) {
            if (closed < 0)
                reactivateFrame();
            return false;
        }
    } else {
        // Unlike creation, the change path saves the start info and closes the areas without a
        // busy scope.
        if (s.DbAvailable)
            dm.UpdateStartInfo(false);
        if (!closeWorkAreasForChange()) {
            // A work area that refused and became current keeps its place; otherwise this one
            // comes back.
            if (host->frameAt(host->currentFrameIndex()) == &m_frame)
                reactivateFrame();
            return false;
        }
        // Navigation is refreshed once the areas have closed and before the switch runs.
        host->UpdateNavigation();
    }

    DatabaseSwitch sw(m_ctx.settings(), s, dm);
    // DatabaseSwitch gets two callbacks: one discards every frame but this one and FRADMINMAIN,
    // and the other emits databaseClosing on the context.
    sw.setDiscardWorkAreas([this] { discardOtherWorkAreas(); });
    sw.setReleaseData([this] { Q_EMIT m_ctx.databaseClosing(); });
    const bool switched = run(sw);
    if (switched) {
        // After a switch the first hosted frame is activated. A change with no frames left brings
        // this frame back, and a creation then shows frAdminMain.
        if (host->frameCount() > 0)
            host->activateFrameAt(0);
        else if (!creating)
            reactivateFrame();
        if (creating)
            host->ShowFrame(QStringLiteral("frAdminMain"));
        // The current subsystem becomes this frame's tag only after a successful switch.
        s.CurrentSubsystem = m_frame.tag();
    } else {
        reactivateFrame();
    }
    host->setStatusText(1, QStringLiteral("ПОЛЬЗОВАТЕЛЬ: ") + s.OperatorName);
    // databaseChanged comes last, after the subsystem and status line are set.
    if (switched)
        Q_EMIT m_ctx.databaseChanged();
    return switched;
}
