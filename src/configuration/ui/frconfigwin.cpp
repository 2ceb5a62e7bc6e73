/*
 * The configurator area: a table of the registered devices, a properties panel for the selected
 * one, and command buttons for autoconfiguration, deletion and the anti-passback and
 * access-schedule switches. openList reads the devices through DeviceList into m_rows, fillGrid
 * turns them into the model, and loadControls fills the panel from the row of m_currentId. Edits
 * raise m_descChanged (name, registration, entry and reader toggles) or m_paramsChanged (the other
 * device settings). askSavePending settles them before the row, the sort order, the area or a
 * switch changes. m_loading mutes the change handlers while code fills the controls, and m_working
 * disables the area while a driver command runs.
 */
#include "configuration/ui/frconfigwin.h"

#include <QAction>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/appcontext.h"
#include "app/appsettings.h"
#include "app/dmscd77.h"
#include "app/startupstate.h"
#include "app/ui/arearegistry.h"
#include "app/ui/slotguard.h"
#include "common/messageservice.h"
#include "common/ui/busyscope.h"
#include "common/ui/framehost.h"
#include "common/ui/gridhelpers.h"
#include "configuration/autoconfig.h"
#include "configuration/configlock.h"
#include "configuration/ui/fmsortdev.h"
#include "controllers/dmf.h"
#include "controllers/drivergateway.h"
#include "controllers/engine.h"

namespace {

// The descriptor is built once, by an immediately called lambda, when this object is initialised;
// d.create builds the frame from the parent and the shared context.
const AreaRegistration reg{[] {
    AreaDescriptor d;
    d.tag = TagConfig;
    d.className = QStringLiteral("TfrConfigWin");
    d.frameName = QStringLiteral("frConfigWin");
    d.buttonName = QStringLiteral("sbConfig");
    d.buttonLabel = QStringLiteral("Конфигуратор");
    d.icon = QStyle::SP_ComputerIcon;
    d.sideOrder = 40;
    d.taskText = QStringLiteral("Конфигуратор");
    d.needsDriver = true;
    d.needsHealthyDatabase = true;
    // The same help context as the frame's own setHelpContext in the constructor.
    d.helpContext = 166;
    AreaMenuItem autoConfig;
    autoConfig.objectName = QStringLiteral("miAutoConfig");
    autoConfig.text = QStringLiteral("Автоконфигурация");
    autoConfig.rule = MenuItemRule::Driver;
    autoConfig.follows = QStringLiteral("btAutoConfig"); // the item stands for the button
    d.operations = {QStringLiteral("mnConfig"), QStringLiteral("&Конфигурация"), {autoConfig}};
    d.closesBeforeDatabaseSwitch = false; // asked only; it goes after the new login
    d.create = [](QWidget* parent, AppContext& context) -> Tframe0* {
        return new TfrConfigWin(context, parent);
    };
    return d;
}()};

// Settings name under which FrameInit restores the table's column layout and FrameDeactivate saves
// it.
const char* const kLayoutName = "Config";
// Kept as UTF-8 bytes and converted with fromUtf8 wherever it is shown.
const char* const kNoDriver = "Нет соединения с драйвером системы";

// The order must match the header labels and the cells fillGrid appends. Ctrl+1..3 map to 0..2, so
// they rely on ColName, ColCode and ColType coming first. ColumnCount is last and so equals the
// number of columns, 6.
enum Column { ColName, ColCode, ColType, ColZones, ColAntiPass, ColCapacity, ColumnCount };

// A checkable tool button that Tab can reach and that stretches across its grid cell.
QToolButton* toggle(const char* name, const QString& text, const QString& hint, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(hint);
    b->setCheckable(true);
    b->setAutoRaise(false);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return b;
}

// Two buttons of which one is down: pressing one releases the other.
QButtonGroup* pair(QToolButton* a, QToolButton* b, QObject* owner)
{
    auto* g = new QButtonGroup(owner);
    g->setExclusive(true);
    g->addButton(a);
    g->addButton(b);
    // The first button starts pressed; loadControls later presses the one the device's row calls
    // for.
    a->setChecked(true);
    return g;
}

QPushButton* button(const char* name, const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

bool isOne(const QVariant& v)
{
    // NULL, or any value other than 1, is false, so a NULL switch reads as off.
    return !v.isNull() && v.toInt() == 1;
}

} // namespace

TfrConfigWin::TfrConfigWin(AppContext& context, QWidget* parent) : Tframe0(parent), m_ctx(context)
{
    setObjectName(QStringLiteral("frConfigWin"));
    setTag(TagConfig);
    setHelpContext(166);

    QWidget* b = body();
    // The device list with the properties below it, and on the right the commands.
    auto* outer = new QHBoxLayout(b);
    auto* layout = new QVBoxLayout;
    outer->addLayout(layout, 1);
    auto* top = new QHBoxLayout;
    // Owned by the frame; it holds one row per m_rows entry, in the same order.
    m_model = new QStandardItemModel(0, ColumnCount, this);
    m_model->setHorizontalHeaderLabels({QStringLiteral("Помещения"), QStringLiteral("Номер"),
                                        QStringLiteral("Тип"), QStringLiteral("Гр. доступа"),
                                        QStringLiteral("Бл.дв.прохода"),
                                        QStringLiteral("Огр.к-ва карт")});
    m_dgDevices = new QTableView(b);
    m_dgDevices->setObjectName(QStringLiteral("dgDevices"));
    m_dgDevices->setModel(m_model);
    m_dgDevices->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_dgDevices->setSelectionMode(QAbstractItemView::SingleSelection);
    m_dgDevices->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table instead of walking its cells, so the tab chain set below applies.
    m_dgDevices->setTabKeyNavigation(false);
    m_dgDevices->verticalHeader()->hide();
    // Every column but the name is sized to its contents; the name column takes the rest of the
    // width.
    for (int c = ColCode; c < ColumnCount; ++c)
        m_dgDevices->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    m_dgDevices->horizontalHeader()->setSectionResizeMode(ColName, QHeaderView::Stretch);
    m_dgDevices->setContextMenuPolicy(Qt::CustomContextMenu);
    m_dgDevices->setToolTip(QStringLiteral("Сортировка: щелчок по заголовку (Ctrl+1 - по названию, "
                                           "Ctrl+2 - по номеру, Ctrl+3 - по типу); "
                                           "правая кнопка или Ctrl+S - список сортировки"));
    m_dgDevices->installEventFilter(this);
    top->addWidget(m_dgDevices, 1);

    m_paRight = new QWidget(b);
    m_paRight->setObjectName(QStringLiteral("paRight"));
    auto* right = new QVBoxLayout(m_paRight);
    right->setContentsMargins(0, 0, 0, 0);
    m_btAutoConfig = button("btAutoConfig", QStringLiteral("Автоконфигурация"), m_paRight);
    m_btDelDev = button("btDelDev", QStringLiteral("Удалить устройство"), m_paRight);
    m_BitBtn2 = button("BitBtn2", QStringLiteral("Графики доступа"), m_paRight);
    m_BitBtn1 = button("BitBtn1", QStringLiteral("Защита от передачи карт"), m_paRight);
    m_BitBtn1->setProperty("action", QStringLiteral("ActionAntiPassCl"));
    for (QPushButton* bt : {m_btAutoConfig, m_btDelDev, m_BitBtn2, m_BitBtn1})
        right->addWidget(bt);
    right->addStretch();
    outer->addWidget(m_paRight);
    layout->addLayout(top, 1);

    // The properties of the selected device.
    m_gbProperties = new QGroupBox(QStringLiteral(" Характеристики "), b);
    m_gbProperties->setObjectName(QStringLiteral("gbProperties"));
    auto* props = new QGridLayout(m_gbProperties);
    props->addWidget(new QLabel(QStringLiteral("Название"), m_gbProperties), 0, 0);
    m_edName = new QLineEdit(m_gbProperties);
    m_edName->setObjectName(QStringLiteral("edName"));
    m_edName->setMaxLength(50);
    props->addWidget(m_edName, 0, 1, 1, 2);
    auto* unblockLabel =
        new QLabel(QStringLiteral("Предельное время разблокировки (мин) "), m_gbProperties);
    unblockLabel->setWordWrap(true);
    props->addWidget(unblockLabel, 1, 0);
    m_seTimeUnblock = new QSpinBox(m_gbProperties);
    m_seTimeUnblock->setObjectName(QStringLiteral("seTimeUnblock"));
    // The same 1..255 range that loadControls clamps stored values into.
    m_seTimeUnblock->setRange(1, 255);
    m_seTimeUnblock->setValue(2);
    m_seTimeUnblock->findChild<QLineEdit*>()->setReadOnly(true); // arrows and keys only
    props->addWidget(m_seTimeUnblock, 1, 1);
    auto* openLabel =
        new QLabel(QStringLiteral("Удержание в открытом состоянии (сек)"), m_gbProperties);
    openLabel->setWordWrap(true);
    props->addWidget(openLabel, 2, 0);
    m_seTimeOpen = new QSpinBox(m_gbProperties);
    m_seTimeOpen->setObjectName(QStringLiteral("seTimeOpen"));
    m_seTimeOpen->setRange(1, 255);
    m_seTimeOpen->setValue(15);
    props->addWidget(m_seTimeOpen, 2, 1);
    m_sbRegist = toggle("sbRegist", QStringLiteral("Учет"),
                        QStringLiteral("Кнопка нажата - проходы регистрируются при учета времени "
                                       "присутствия"),
                        m_gbProperties);
    // Unlike the other toggles, this one keeps its natural width.
    m_sbRegist->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    props->addWidget(m_sbRegist, 3, 0, Qt::AlignRight);
    auto* regLabel = new QLabel(
        QStringLiteral("         Регистрация прохода\r\n(для учета времени присутствия)"),
        m_gbProperties);
    regLabel->setObjectName(QStringLiteral("lbRegist"));
    regLabel->setBuddy(m_sbRegist);
    props->addWidget(regLabel, 3, 1, 1, 2);
    auto* saveRow = new QHBoxLayout;
    m_btSendParam = button("btSendParam", QStringLiteral("Передать"), m_gbProperties);
    m_btCancelChange = button("btCancelChange", QStringLiteral("Отменить"), m_gbProperties);
    saveRow->addWidget(m_btSendParam);
    saveRow->addWidget(m_btCancelChange);
    saveRow->addStretch();
    props->addLayout(saveRow, 4, 0, 1, 3);

    m_rgImpulsState = new QGroupBox(QStringLiteral("Управление замком "), m_gbProperties);
    m_rgImpulsState->setObjectName(QStringLiteral("rgImpuls_State"));
    auto* rg = new QVBoxLayout(m_rgImpulsState);
    m_rbStatic = new QRadioButton(QStringLiteral("Статическое"), m_rgImpulsState);
    m_rbStatic->setObjectName(QStringLiteral("rbStatic"));
    m_rbImpuls = new QRadioButton(QStringLiteral("Импульсное"), m_rgImpulsState);
    m_rbImpuls->setObjectName(QStringLiteral("rbImpuls"));
    // IDs 0 and 1 are what editFromControls passes on as impulsStat; checkedId gives -1 when
    // neither button is checked.
    m_impulsGroup = new QButtonGroup(this);
    m_impulsGroup->addButton(m_rbStatic, 0);
    m_impulsGroup->addButton(m_rbImpuls, 1);
    rg->addWidget(m_rbStatic);
    rg->addWidget(m_rbImpuls);
    props->addWidget(m_rgImpulsState, 0, 3, 3, 1);

    // A lock's own settings.
    m_paZamok = new QGroupBox(m_gbProperties);
    m_paZamok->setObjectName(QStringLiteral("paZamok"));
    auto* z = new QGridLayout(m_paZamok);
    m_sbSoundON = toggle("sbSoundON", QStringLiteral("Не отключать"),
                         QStringLiteral("Не отключать звуковой сигнал"), m_paZamok);
    m_sbSoundOFF = toggle("sbSoundOFF", QStringLiteral("Отключать"),
                          QStringLiteral("Отключать звуковой сигнал"), m_paZamok);
    m_sbDUButton =
        toggle("sbDUButton", QStringLiteral("Кнопка"), QStringLiteral("Кнопка"), m_paZamok);
    m_sbDUSwitch =
        toggle("sbDUSwitch", QStringLiteral("Тумблер"), QStringLiteral("Тумблер"), m_paZamok);
    m_sbInputZam = toggle("sbInputZam", QStringLiteral("Вход"),
                          QStringLiteral("Кнопка нажата - замок считается входным"), m_paZamok);
    m_sbOutputZam = toggle("sbOutputZam", QStringLiteral("Выход"),
                           QStringLiteral("Кнопка нажата - замок считается выходным"), m_paZamok);
    z->addWidget(new QLabel(QStringLiteral("Звуковой сигнал"), m_paZamok), 0, 0, 1, 2);
    z->addWidget(m_sbSoundON, 1, 0);
    z->addWidget(m_sbSoundOFF, 1, 1);
    z->addWidget(new QLabel(QStringLiteral("Тип ПДУ"), m_paZamok), 2, 0, 1, 2);
    z->addWidget(m_sbDUButton, 3, 0);
    z->addWidget(m_sbDUSwitch, 3, 1);
    z->addWidget(new QLabel(QStringLiteral("Вход / Выход"), m_paZamok), 4, 0, 1, 2);
    z->addWidget(m_sbInputZam, 5, 0);
    z->addWidget(m_sbOutputZam, 5, 1);
    pair(m_sbSoundON, m_sbSoundOFF, this);
    pair(m_sbDUButton, m_sbDUSwitch, this);
    pair(m_sbInputZam, m_sbOutputZam, this);
    props->addWidget(m_paZamok, 0, 4, 5, 1);

    // A passage device's own settings.
    m_paTurniket = new QGroupBox(m_gbProperties);
    m_paTurniket->setObjectName(QStringLiteral("paTurniket"));
    auto* t = new QGridLayout(m_paTurniket);
    m_sbOrient =
        toggle("sbOrient", QStringLiteral("Вход"), QStringLiteral("Настройка входа"), m_paTurniket);
    m_sbDUFront =
        toggle("sbDUFront", QStringLiteral("ДУ перед"), QStringLiteral("ДУ перед"), m_paTurniket);
    m_sbDUBehind = toggle("sbDUBehind", QStringLiteral("ДУ позади"), QStringLiteral("ДУ позади"),
                          m_paTurniket);
    m_sbReader1 = toggle("sbReader1", QStringLiteral("Слева направо"),
                         QStringLiteral("Слева направо"), m_paTurniket);
    m_sbReader2 = toggle("sbReader2", QStringLiteral("Справа налево"),
                         QStringLiteral("Справа налево"), m_paTurniket);
    t->addWidget(new QLabel(QStringLiteral("Настройка входа"), m_paTurniket), 0, 0, 1, 2);
    t->addWidget(m_sbOrient, 1, 0);
    t->addWidget(new QLabel(QStringLiteral("Положение ДУ"), m_paTurniket), 2, 0, 1, 2);
    t->addWidget(m_sbDUFront, 3, 0);
    t->addWidget(m_sbDUBehind, 3, 1);
    t->addWidget(new QLabel(QStringLiteral("Настройка считывателя"), m_paTurniket), 4, 0, 1, 2);
    t->addWidget(m_sbReader1, 5, 0);
    t->addWidget(m_sbReader2, 5, 1);
    pair(m_sbDUFront, m_sbDUBehind, this);
    pair(m_sbReader1, m_sbReader2, this);
    props->addWidget(m_paTurniket, 0, 4, 5, 1); // in the lock panel's place
    // The place is as wide as the wider panel whichever shows, so that the list above keeps its
    // columns from row to row.
    for (QWidget* panel : {static_cast<QWidget*>(m_paZamok), static_cast<QWidget*>(m_paTurniket)}) {
        QSizePolicy policy = panel->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        panel->setSizePolicy(policy);
    }
    // Column 1, holding the name field and the spin boxes, takes the extra width.
    props->setColumnStretch(1, 1);
    layout->addWidget(m_gbProperties);

    // The keyboard walks the list, the properties, then the commands.
    const QList<QWidget*> order{
        m_dgDevices,   m_edName,         m_seTimeUnblock, m_seTimeOpen, m_sbRegist,   m_rbStatic,
        m_rbImpuls,    m_sbSoundON,      m_sbSoundOFF,    m_sbDUButton, m_sbDUSwitch, m_sbInputZam,
        m_sbOutputZam, m_sbOrient,       m_sbDUFront,     m_sbDUBehind, m_sbReader1,  m_sbReader2,
        m_btSendParam, m_btCancelChange, m_btAutoConfig,  m_btDelDev,   m_BitBtn2,    m_BitBtn1};
    // Chains each widget to the next one, in the order listed.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    // Enter in a field moves on to the next control.
    for (QWidget* w : {static_cast<QWidget*>(m_edName), static_cast<QWidget*>(m_seTimeUnblock),
                       static_cast<QWidget*>(m_seTimeOpen)})
        w->installEventFilter(this);

    // Change marks.
    connect(m_edName, &QLineEdit::textEdited, this, [this] { edChange(); });
    // In an exclusive pair each click toggles two buttons, and only the one turning on marks a
    // change, so one click marks once. m_sbRegist has no partner, so both its directions count.
    for (QToolButton* d : {m_sbRegist, m_sbInputZam, m_sbOutputZam, m_sbReader1, m_sbReader2})
        connect(d, &QToolButton::toggled, this, [this](bool on) {
            if (on || sender() == m_sbRegist)
                edChange();
        });
    for (QToolButton* p :
         {m_sbSoundON, m_sbSoundOFF, m_sbDUButton, m_sbDUSwitch, m_sbDUFront, m_sbDUBehind})
        connect(p, &QToolButton::toggled, this, [this](bool on) {
            if (on)
                ChangeDevProp();
        });
    // m_sbOrient is not paired, so switching it either way counts.
    connect(m_sbOrient, &QToolButton::toggled, this, [this] { ChangeDevProp(); });
    // valueChanged also fires when loadControls or clearControls call setValue; the m_loading
    // check in ChangeDevProp ignores those calls.
    connect(m_seTimeOpen, &QSpinBox::valueChanged, this, [this] { ChangeDevProp(); });
    connect(m_seTimeUnblock, &QSpinBox::valueChanged, this, [this] { ChangeDevProp(); });
    // idToggled fires for the released button as well; only the newly checked one counts.
    connect(m_impulsGroup, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on)
            ChangeDevProp();
    });

    // Commands; each ends its errors here as the message for them.
    auto guarded = [this](void (TfrConfigWin::*command)()) {
        return [this, command] { RunGuarded([this, command] { (this->*command)(); }); };
    };
    connect(m_btAutoConfig, &QPushButton::clicked, this, guarded(&TfrConfigWin::btAutoConfigClick));
    connect(m_btSendParam, &QPushButton::clicked, this, guarded(&TfrConfigWin::SaveDev));
    connect(m_btCancelChange, &QPushButton::clicked, this,
            guarded(&TfrConfigWin::btCancelChangeClick));
    connect(m_btDelDev, &QPushButton::clicked, this, guarded(&TfrConfigWin::DeleteDev));
    connect(m_BitBtn1, &QPushButton::clicked, this, guarded(&TfrConfigWin::AntiPassBtnClick));
    connect(m_BitBtn2, &QPushButton::clicked, this, guarded(&TfrConfigWin::TimZonBtnClick));
    connect(m_dgDevices, &QWidget::customContextMenuRequested, this,
            guarded(&TfrConfigWin::openSortDialog));
    connect(m_dgDevices->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { RunGuarded([this, column] { dgDevicesTitleClick(column); }); });
    connect(m_dgDevices->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // An invalid index, as when the selection is cleared, is passed on as row -1.
                RunGuarded([this, current] { rowChanged(current.isValid() ? current.row() : -1); });
            });
    // Controllers changed by another workstation: read again in front, never over an edit.
    connect(&m_ctx, &AppContext::dataChanged, this, [this](DataKinds kinds) {
        // Rereads only for the Devices kind, only while the area is active and idle, and only with
        // no unsaved marks; the reread keeps the current device when it is still listed.
        if (kinds.testFlag(DataKind::Devices) && isActive() && !m_working && !m_paramsChanged &&
            !m_descChanged)
            RunGuarded([this] { openList(m_currentId); });
    });

    // The panel starts empty and disabled until a list is loaded.
    clearControls();
}

TfrConfigWin::~TfrConfigWin() = default;

// ---- life cycle ----------------------------------------------------------------------------

void TfrConfigWin::FrameInit()
{
    setTitle(QStringLiteral("Конфигуратор"));
    // Restores the table's column widths saved under kLayoutName.
    GridHelpers::restoreLayout(QString::fromLatin1(kLayoutName), m_dgDevices);
}

void TfrConfigWin::FrameActivate()
{
    Tframe0::FrameActivate();
    RunGuarded([this] {
        // Marks left from an earlier visit are dropped before the list and the controls are
        // reloaded.
        clearMarks();
        const bool listed = openList(m_currentId);
        // Autoconfiguration is offered only when the device table could be read.
        m_btAutoConfig->setEnabled(listed);
        // Goes on only when the read succeeded and found no devices.
        if (!listed || !m_rows.isEmpty())
            return;
        // The turnstile panel keeps its room while hidden, so the layout does not change width.
        m_paTurniket->hide();
        // The offer is made only while the driver is connected; a yes runs MakeAutoConfig without
        // the button's own confirmation.
        if (m_ctx.gateway().isConnected() &&
            Msg::question(QStringLiteral("В БД нет зарегистрированных контроллеров") +
                          QStringLiteral("\r\n") + QStringLiteral("Произвести автоконфигурацию ?")))
            MakeAutoConfig();
    });
}

bool TfrConfigWin::FrameCanLeave()
{
    // A save the operator asked for and that failed keeps the area in front with the edits.
    bool leave = true;
    // leave starts true and takes askSavePending's result once the lambda runs.
    RunGuarded([&] { leave = askSavePending(); });
    return leave;
}

void TfrConfigWin::FrameDeactivate()
{
    // The result is ignored here, so deactivation goes on even when the save failed.
    RunGuarded([this] { askSavePending(); });
    Tframe0::FrameDeactivate();
    GridHelpers::saveLayout(QString::fromLatin1(kLayoutName), m_dgDevices);
}

bool TfrConfigWin::FrameCanClose()
{
    // A command of this area is waiting for the driver: it ends first.
    if (m_working || m_ctx.gateway().isBusy()) {
        Msg::information(DriverGateway::busyText());
        return false;
    }
    if (!FrameCanLeave())
        return false;
    // Called here so that the column layout is saved before the area closes.
    FrameDeactivate();
    return true;
}

// ---- the list ------------------------------------------------------------------------------

bool TfrConfigWin::openList(int selectDeviceId)
{
    const QSqlDatabase db = m_ctx.dm().mainDb();
    // m_loading mutes rowChanged and the change handlers while the model is rebuilt; the scope
    // guard clears it on every way out.
    m_loading = true;
    auto done = qScopeGuard([this] { m_loading = false; });
    // Any std::exception from the reads lands in the outer catch, which empties the list rather
    // than showing stale rows.
    try {
        const DeviceSettings settings(db, m_ctx.gateway());
        m_types = Lists(db).LoadDeviceTypes();
        // Failing to read the readers does not stop the list; m_readers is simply left empty.
        try {
            m_readers = settings.readers();
        } catch (const ConfigError&) {
            m_readers = {}; // shown when something is saved
        }
        // Rows come back in the sort order stored in the settings.
        m_rows = DeviceList::read(db, DeviceList::storedOrder(m_ctx.settings()));
    } catch (const std::exception&) {
        m_rows.clear();
        fillGrid();
        clearControls();
        m_currentId = 0;
        // The guard is dismissed and the flag cleared by hand, so m_loading is already false while
        // the error message is open.
        done.dismiss();
        m_loading = false;
        Msg::error(QStringLiteral("Ошибка при чтении таблицы устройств") + QStringLiteral("\r\n") +
                   QStringLiteral("Обратитесь к администратору"));
        return false;
    }
    fillGrid();
    // A device that is no longer listed falls back to the first row. An empty list gives -1 and
    // m_currentId 0.
    int row = rowOfDevice(selectDeviceId);
    if (row < 0 && !m_rows.isEmpty())
        row = 0;
    selectRow(row);
    m_currentId = row >= 0 ? m_rows[row].row.deviceId : 0;
    m_dgDevices->setEnabled(!m_rows.isEmpty());
    // Without rows the panel is emptied and disabled; otherwise it shows the selected device.
    if (m_rows.isEmpty())
        clearControls();
    else
        loadControls();
    return true;
}

void TfrConfigWin::fillGrid()
{
    // The model is rebuilt from scratch on every read, so no row survives from the previous list.
    m_model->removeRows(0, m_model->rowCount());
    const QPalette pal = palette();
    for (const DeviceListRow& r : std::as_const(m_rows)) {
        const DeviceRow& d = r.row;
        QList<QStandardItem*> items;
        // A lock's anti-passback cell is left blank, and so is a NULL card capacity.
        items << new QStandardItem(d.name) << new QStandardItem(d.code)
              << new QStandardItem(r.nameType)
              << new QStandardItem(isOne(d.ctrlTimZones) ? QStringLiteral("Включены")
                                                         : QStringLiteral("Выключены"))
              << new QStandardItem(r.model == DeviceParamRules::LockModel ? QString()
                                   : isOne(d.antiPass) ? QStringLiteral("Включен")
                                                       : QStringLiteral("Выключен"))
              << new QStandardItem(d.cardCap.isNull() ? QString() : d.cardCap.toString());
        for (QStandardItem* i : items) {
            // Every cell carries the device ID in Qt::UserRole.
            i->setData(d.deviceId, Qt::UserRole);
            // An absent device is drawn in the tooltip colours across the whole row.
            if (d.absent) {
                i->setBackground(pal.color(QPalette::ToolTipBase));
                i->setForeground(pal.color(QPalette::WindowText));
            }
        }
        m_model->appendRow(items);
    }
}

int TfrConfigWin::rowOfDevice(int deviceId) const
{
    // A linear search that returns -1 when no row has the ID, as for m_currentId 0.
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].row.deviceId == deviceId)
            return int(i);
    return -1;
}

const DeviceListRow* TfrConfigWin::currentRow() const
{
    const int row = rowOfDevice(m_currentId);
    // The pointer points into m_rows and is invalid once the next openList replaces it, so callers
    // that reread copy the ID first.
    return row >= 0 ? &m_rows[row] : nullptr;
}

void TfrConfigWin::selectRow(int row)
{
    // The previous m_loading is restored rather than cleared, so a call from inside openList or
    // another muted section stays muted. While the flag is set, rowChanged ignores the selection
    // signal this causes.
    const bool was = m_loading;
    m_loading = true;
    if (row >= 0)
        m_dgDevices->setCurrentIndex(m_model->index(row, ColName));
    else
        m_dgDevices->clearSelection();
    m_loading = was;
}

void TfrConfigWin::rowChanged(int row)
{
    if (m_loading)
        return;
    // A row outside m_rows becomes target 0.
    const int target = row >= 0 && row < m_rows.size() ? m_rows[row].row.deviceId : 0;
    // Reselecting the current device, as after a reread, does nothing.
    if (target == m_currentId)
        return;
    // The controls still show the device being left. When its save fails the operator stays
    // on it with his edits; the view's own click handling may still select the row clicked,
    // so the row is put back once more after it.
    if (!askSavePending()) {
        selectRow(rowOfDevice(m_currentId));
        // The queued call runs after the view has finished handling the click.
        QMetaObject::invokeMethod(
            this, [this] { selectRow(rowOfDevice(m_currentId)); }, Qt::QueuedConnection);
        return;
    }
    const int at = rowOfDevice(target);
    selectRow(at);
    // m_currentId becomes 0 when the target device is not in the list.
    m_currentId = at >= 0 ? target : 0;
    loadControls();
}

void TfrConfigWin::dgDevicesTitleClick(int column)
{
    // Only the three keys the sort dialog knows are used, and the clicked one replaces the whole
    // stored order.
    QString key;
    if (column == ColName)
        key = QStringLiteral("d.NAME");
    else if (column == ColCode)
        key = QStringLiteral("d.CODEInt");
    else if (column == ColType)
        key = QStringLiteral("NAMETYPE");
    else
        return; // the other columns do not sort
    // Edits are settled first because openList reloads the panel from the database.
    if (!askSavePending())
        return;
    DeviceList::storeOrder(m_ctx.settings(), key);
    openList(m_currentId);
}

void TfrConfigWin::openSortDialog()
{
    // The dialog opens over the top-level window with the stored order; cancelling it changes
    // nothing.
    TfmSortDev dialog(DeviceList::storedOrder(m_ctx.settings()), window());
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Saving is asked about only after the new order has been accepted.
    if (!askSavePending())
        return;
    DeviceList::storeOrder(m_ctx.settings(), dialog.order());
    openList(m_currentId);
}

bool TfrConfigWin::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == m_dgDevices) {
            const bool ctrl = key->modifiers() & Qt::ControlModifier;
            // The menu key and Ctrl+S open the sort dialog, just as the context menu does.
            if (key->key() == Qt::Key_Menu || (ctrl && key->key() == Qt::Key_S)) {
                RunGuarded([this] { openSortDialog(); });
                return true;
            }
            if (ctrl && key->key() >= Qt::Key_1 && key->key() <= Qt::Key_3) {
                const int column = key->key() - Qt::Key_1; // name, number, type
                RunGuarded([this, column] { dgDevicesTitleClick(column); });
                return true;
            }
            // Enter in the table moves into the name field when that field is enabled, and is
            // consumed either way.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                if (m_edName->isEnabled())
                    m_edName->setFocus(Qt::TabFocusReason);
                return true;
            }
        } else if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // edTextKeyDown: Enter moves to the next control.
            focusNextChild();
            return true;
        }
    } else if (event->type() == QEvent::FocusIn) {
        // A spin edit remembers its value on entry.
        if (watched == m_seTimeOpen)
            m_enteredOpen = m_seTimeOpen->value();
        else if (watched == m_seTimeUnblock)
            m_enteredUnblock = m_seTimeUnblock->value();
    }
    return Tframe0::eventFilter(watched, event);
}

// ---- the controls --------------------------------------------------------------------------

void TfrConfigWin::clearControls()
{
    const bool was = m_loading;
    m_loading = true;
    m_paramsChanged = false;
    m_descChanged = false;
    m_edName->clear();
    m_seTimeOpen->setValue(15);
    m_seTimeUnblock->setValue(2);
    m_sbRegist->setChecked(false);
    // An exclusive group won't let its checked button be unchecked, so exclusivity is lifted while
    // both radio buttons are cleared.
    m_impulsGroup->setExclusive(false);
    m_rbStatic->setChecked(false);
    m_rbImpuls->setChecked(false);
    m_impulsGroup->setExclusive(true);
    m_gbProperties->setEnabled(false);
    m_paZamok->setEnabled(false);
    m_paTurniket->setEnabled(false);
    m_btDelDev->setEnabled(false);
    m_BitBtn1->setEnabled(false);
    m_BitBtn2->setEnabled(false);
    m_btSendParam->setEnabled(false);
    m_btCancelChange->setEnabled(false);
    m_loading = was;
    // Called after m_loading is restored; with no current row both switch buttons get a blank
    // picture.
    UpdatePicture();
}

void TfrConfigWin::loadControls()
{
    const DeviceListRow* r = currentRow();
    if (!r) {
        clearControls();
        return;
    }
    const DeviceRow& d = r->row;
    const bool lock = r->model == DeviceParamRules::LockModel;
    const bool was = m_loading;
    m_loading = true;
    // The controls show the stored row: nothing of it is changed yet.
    m_paramsChanged = false;
    m_descChanged = false;
    m_edName->setText(d.name);
    // A NULL value gives the same defaults as clearControls, and stored values are clamped into
    // the spin range: 300 shows as 255, and 0 as 1.
    m_seTimeOpen->setValue(d.tOpen.isNull() ? 15 : qBound(1, d.tOpen.toInt(), 255));
    m_seTimeUnblock->setValue(d.tUnblock.isNull() ? 2 : qBound(1, d.tUnblock.toInt(), 255));
    bool worktime = false;
    // Registration is on when the device's type equals the worktimeGlobal of the type that has the
    // device's model; if several types match, the last one decides.
    for (const DeviceTypeRow& t : std::as_const(m_types))
        if (t.model == r->model)
            worktime = d.type == t.worktimeGlobal;
    m_sbRegist->setChecked(worktime);
    // For a non-lock device, or a NULL impulsStat, both radio buttons stay unchecked.
    m_impulsGroup->setExclusive(false);
    m_rbStatic->setChecked(lock && !d.impulsStat.isNull() && d.impulsStat.toInt() == 0);
    m_rbImpuls->setChecked(lock && isOne(d.impulsStat));
    m_impulsGroup->setExclusive(true);
    // Only the panel for the device's kind is set, and the hidden one keeps its previous state.
    // For a lock, sound set presses "Отключать", typeDu 2 presses "Тумблер" and anything else
    // "Кнопка", and a reader equal to the right one makes the lock an exit.
    if (lock) {
        (d.sound ? m_sbSoundOFF : m_sbSoundON)->setChecked(true);
        (d.typeDu.toInt() == 2 ? m_sbDUSwitch : m_sbDUButton)->setChecked(true);
        (d.reader == m_readers.right ? m_sbOutputZam : m_sbInputZam)->setChecked(true);
    } else {
        // For a passage device, orient 1 presses the entry toggle, orientDu 1 means behind, and a
        // reader equal to the left one selects right-to-left.
        m_sbOrient->setChecked(isOne(d.orient));
        (isOne(d.orientDu) ? m_sbDUBehind : m_sbDUFront)->setChecked(true);
        (d.reader == m_readers.left ? m_sbReader2 : m_sbReader1)->setChecked(true);
    }
    m_paZamok->setVisible(lock);
    m_paTurniket->setVisible(!lock);
    // The unblock time and the lock control apply only to locks.
    m_seTimeUnblock->setEnabled(lock);
    m_rgImpulsState->setEnabled(lock);
    // An absent device can't be edited; only its deletion is enabled.
    m_gbProperties->setEnabled(!d.absent);
    m_paZamok->setEnabled(!d.absent);
    m_paTurniket->setEnabled(!d.absent);
    m_btDelDev->setEnabled(d.absent);
    m_btSendParam->setText(QStringLiteral("Передать"));
    m_btSendParam->setEnabled(false);
    m_btCancelChange->setEnabled(false);
    m_loading = was;
    // Runs after m_loading is restored and works on the current row chosen above.
    updateSwitchEnabling();
    UpdatePicture();
}

void TfrConfigWin::updateSwitchEnabling()
{
    const DeviceListRow* r = currentRow();
    // The switches need a present device and no driver command running.
    const bool usable = r && !r->row.absent && !m_working;
    // ActionList1Update: a lock has no anti-passback.
    m_BitBtn1->setEnabled(usable && r->model != DeviceParamRules::LockModel);
    m_BitBtn2->setEnabled(usable);
}

void TfrConfigWin::UpdatePicture()
{
    const DeviceListRow* r = currentRow();
    auto picture = [this](QPushButton* b, int state) {
        b->setProperty("switchState", state); // 1 on, 0 off, 2 not applicable
        // 1 shows the apply icon and 0 the cancel icon.
        const QStyle::StandardPixmap p = state == 1   ? QStyle::SP_DialogApplyButton
                                         : state == 0 ? QStyle::SP_DialogCancelButton
                                                      : QStyle::SP_CustomBase;
        // "Not applicable" keeps the picture's room: the buttons' column does not change width.
        if (state == 2) {
            QPixmap blank(b->iconSize());
            blank.fill(Qt::transparent);
            b->setIcon(QIcon(blank));
        } else {
            b->setIcon(style()->standardIcon(p));
        }
    };
    if (!r) {
        picture(m_BitBtn1, 2);
        picture(m_BitBtn2, 2);
        return;
    }
    picture(m_BitBtn1,
            r->model == DeviceParamRules::LockModel ? 2 : (isOne(r->row.antiPass) ? 1 : 0));
    // A NULL time-zone switch is drawn as not applicable, not as off.
    picture(m_BitBtn2, r->row.ctrlTimZones.isNull() ? 2 : (isOne(r->row.ctrlTimZones) ? 1 : 0));
}

DeviceEdit TfrConfigWin::editFromControls() const
{
    // Every control is read, whatever the device kind; impulsStat is -1 for a non-lock.
    DeviceEdit e;
    e.name = m_edName->text();
    e.worktime = m_sbRegist->isChecked();
    e.timeOpen = m_seTimeOpen->value();
    e.timeUnblock = m_seTimeUnblock->value();
    e.entryLock = m_sbInputZam->isChecked();
    e.impulsStat = m_impulsGroup->checkedId();
    e.soundOff = m_sbSoundOFF->isChecked();
    e.duSwitch = m_sbDUSwitch->isChecked();
    e.orient = m_sbOrient->isChecked();
    e.duBehind = m_sbDUBehind->isChecked();
    e.leftToRight = m_sbReader1->isChecked();
    return e;
}

void TfrConfigWin::edChange()
{
    // Changes made while controls are being filled, or with no device selected, are ignored.
    if (m_loading || !currentRow())
        return;
    m_descChanged = true;
    // A pending parameter change keeps the label "Передать"; the button says "Сохранить" only
    // while nothing but the description has changed.
    if (!m_paramsChanged)
        m_btSendParam->setText(QStringLiteral("Сохранить"));
    m_btSendParam->setEnabled(true);
    m_btCancelChange->setEnabled(true);
}

void TfrConfigWin::ChangeDevProp()
{
    if (m_loading || !currentRow())
        return;
    m_paramsChanged = true;
    // A parameter change has to be sent to the controller, so the label goes back to "Передать"
    // even after a description edit.
    m_btSendParam->setText(QStringLiteral("Передать"));
    m_btSendParam->setEnabled(true);
    m_btCancelChange->setEnabled(true);
}

void TfrConfigWin::clearMarks()
{
    m_paramsChanged = false;
    m_descChanged = false;
    m_btSendParam->setText(QStringLiteral("Передать"));
    m_btSendParam->setEnabled(false);
    m_btCancelChange->setEnabled(false);
}

void TfrConfigWin::btCancelChangeClick()
{
    // Discards the edits by reloading the stored row; the list itself is not reread.
    clearMarks();
    loadControls();
}

bool TfrConfigWin::askSavePending()
{
    // With nothing pending, leaving is allowed without a question.
    if (!m_paramsChanged && !m_descChanged)
        return true;
    if (!Msg::question(QStringLiteral("Измененные параметры не сохранены") +
                       QStringLiteral("\r\n") + QStringLiteral("Сохранить ?"))) {
        // Declining discards the edits and shows the stored row again.
        clearMarks();
        loadControls();
        return true;
    }
    SaveDev();
    // SaveDev clears the marks when it finishes and keeps them when it stops early (a busy driver,
    // or a parameter or configuration error). False therefore means the operator stays with his
    // edits.
    return !m_paramsChanged && !m_descChanged;
}

// ---- commands ------------------------------------------------------------------------------

bool TfrConfigWin::driverReady(bool quietWhenAway)
{
    if (m_working || m_ctx.gateway().isBusy()) {
        Msg::information(DriverGateway::busyText());
        return false;
    }
    if (!m_ctx.gateway().isConnected()) {
        // quietWhenAway silences only the not-connected message; a busy driver is always reported.
        if (!quietWhenAway)
            Msg::information(QString::fromUtf8(kNoDriver));
        return false;
    }
    return true;
}

void TfrConfigWin::setWorking(bool working)
{
    m_working = working;
    // The table stays disabled afterwards when the list is empty.
    m_dgDevices->setEnabled(!working && !m_rows.isEmpty());
    // The right-hand command buttons are locked for as long as the command runs.
    m_paRight->setEnabled(!working);
    if (working) {
        m_gbProperties->setEnabled(false);
    } else {
        const DeviceListRow* r = currentRow();
        // Afterwards the properties are enabled again only for a present current device.
        m_gbProperties->setEnabled(r && !r->row.absent);
    }
    updateSwitchEnabling();
}

void TfrConfigWin::btAutoConfigClick()
{
    if (!driverReady())
        return;
    // The operator confirms before the configuration is rebuilt.
    if (!Msg::question(QStringLiteral("Вы действительно хотите произвести конфигурацию системы ?")))
        return;
    MakeAutoConfig();
}

void TfrConfigWin::MakeAutoConfig()
{
    // Checked again because FrameActivate calls this directly, without going through
    // btAutoConfigClick.
    if (!driverReady())
        return;
    // Pending edits are dropped: the list is read again afterwards.
    clearMarks();
    loadControls();
    AutoConfigResult r;
    {
        // The block ends the busy scope, and through the guard the working state, before any
        // message is shown.
        BusyScope busy(host(), true);
        setWorking(true);
        auto restore = qScopeGuard([this] { setWorking(false); });
        DriverGateway& gateway = m_ctx.gateway();
        gateway.setProgressBar(nullptr); // the progress window, with its cancel
        r = AutoConfig(m_ctx.dm().mainDb(), gateway).MakeAutoConfig(true);
    }
    using O = AutoConfigResult::Outcome;
    switch (r.outcome) {
    // Another workstation holds the configuration, so the list is not reread.
    case O::OtherWorkstation:
        Msg::information(ConfigLock::busyText());
        return;
    case O::DriverFailed:
        Msg::error(DriverErrorText(r.driverResult));
        break;
    case O::Cancelled:
        Msg::information(QStringLiteral("Конфигурация отменена: список устройств не изменен"));
        break;
    case O::NoControllers:
        Msg::information(QStringLiteral("Контроллеры в системе не обнаружены"));
        break;
    case O::Done:
        break;
    }
    // Every other outcome rereads the list, keeping the current device when it remains.
    openList(m_currentId);
    if (r.outcome == O::Done) {
        // After a completed run the first device is selected, whatever was selected before.
        selectRow(m_rows.isEmpty() ? -1 : 0);
        m_currentId = m_rows.isEmpty() ? 0 : m_rows.first().row.deviceId;
        loadControls();
        m_dgDevices->setFocus();
        // devicesChanged is emitted only after a completed run.
        Q_EMIT m_ctx.devicesChanged();
        if (!r.paramFailures.isEmpty())
            Msg::error(QStringLiteral("Параметры не переданы:") + QStringLiteral("\r\n") +
                       r.paramFailures.join(QStringLiteral("\r\n")));
    } else if (r.outcome == O::NoControllers) {
        // With no controllers found, the panels stay disabled even if old rows were reread.
        m_gbProperties->setEnabled(false);
        m_paZamok->setEnabled(false);
        m_paTurniket->setEnabled(false);
    }
}

void TfrConfigWin::SaveDev()
{
    if (!m_paramsChanged && !m_descChanged)
        return;
    const DeviceListRow* r = currentRow();
    if (!r)
        return;
    // The flags are copied because clearMarks and openList below reset them.
    const bool params = m_paramsChanged;
    const bool desc = m_descChanged;
    const bool connected = m_ctx.gateway().isConnected();
    // Only a parameter transfer over a connected driver waits for a busy driver; a
    // description-only save goes ahead.
    if (params && connected && (m_working || m_ctx.gateway().isBusy())) {
        Msg::information(DriverGateway::busyText());
        return;
    }
    // The ID is copied because openList replaces m_rows and with it the pointer r.
    const int id = m_currentId;
    const DeviceEdit edit = editFromControls();
    DeviceSettings::SaveResult res;
    try {
        // The busy scope and the working state are used only when parameters are sent.
        BusyScope busy(host(), params);
        setWorking(params);
        auto restore = qScopeGuard([this] { setWorking(false); });
        // The edit is taken from the controls before the working state disables them.
        res = DeviceSettings(m_ctx.dm().mainDb(), m_ctx.gateway()).SaveDev(id, edit, params, desc);
    } catch (const DeviceParamError& e) {
        Msg::error(e.text()); // nothing sent or written; the edits stay for correction
        return;
    } catch (const ConfigError& e) {
        Msg::error(e.text());
        return;
    } catch (const std::exception&) {
        // The controls go back to what is stored; the message is the boundary's.
        clearMarks();
        openList(id);
        throw;
    }
    // Whether or not the transfer reached the controller, the marks are cleared and the list is
    // reread, so the panel shows what was stored.
    if (res.notConnected)
        Msg::information(QString::fromUtf8(kNoDriver) + QStringLiteral("\r\n") +
                         QStringLiteral("Характеристики не переданы"));
    else if (res.driverResult != 0)
        Msg::error(DriverErrorText(res.driverResult));
    clearMarks();
    openList(id);
    // Other areas are told only when something was written.
    if (res.savedAll || res.savedDescription)
        Q_EMIT m_ctx.devicesChanged();
}

void TfrConfigWin::DeleteDev()
{
    const DeviceListRow* r = currentRow();
    // Only a device marked absent can be deleted.
    if (!r || !r->row.absent)
        return;
    const int id = r->row.deviceId;
    const QString name = r->row.name;
    // The name is copied because the messages below outlive the row pointer.
    if (!Msg::question(QStringLiteral("Устройство \"%1\" будет удалено из БД").arg(name)))
        return;
    DeviceRepository::RemoveResult result = DeviceRepository::RemoveResult::NotFound;
    {
        BusyScope busy(host());
        try {
            // If this throws, result stays NotFound and the list is reread on the same device.
            result = m_ctx.dmf().DeleteDevice(id, true);
        } catch (const std::exception& e) {
            qWarning("deleting device %d failed: %s", id, e.what());
            Msg::error(QStringLiteral("Ошибка при удалении в БД информации об устройстве"));
        }
    }
    if (result == DeviceRepository::RemoveResult::Present)
        Msg::information(QStringLiteral("Контроллер устройства \"%1\" снова обнаружен: устройство "
                                        "не удалено")
                             .arg(name));
    // After a removal the list opens at its first row.
    openList(result == DeviceRepository::RemoveResult::Removed ? 0 : id);
    if (result == DeviceRepository::RemoveResult::Removed)
        Q_EMIT m_ctx.devicesChanged();
}

void TfrConfigWin::AntiPassBtnClick()
{
    toggleSwitch(DeviceSettings::Switch::AntiPass);
}

void TfrConfigWin::TimZonBtnClick()
{
    toggleSwitch(DeviceSettings::Switch::TimeZones);
}

void TfrConfigWin::toggleSwitch(DeviceSettings::Switch which)
{
    const DeviceListRow* r = currentRow();
    if (!r)
        return;
    // The short "no connection" text is shown here, before driverReady would show kNoDriver
    // instead.
    if (!m_ctx.gateway().isConnected()) {
        Msg::information(QStringLiteral("Нет соединения"));
        return;
    }
    if (!driverReady())
        return;
    // The switch goes with the stored settings: pending edits are settled first.
    if (!askSavePending())
        return;
    const int id = m_currentId;
    int rc = 0;
    {
        BusyScope busy(host(), true);
        setWorking(true);
        auto restore = qScopeGuard([this] { setWorking(false); });
        rc = DeviceSettings(m_ctx.dm().mainDb(), m_ctx.gateway()).toggleSwitch(id, which);
    }
    // Any non-zero result gets the same message, and the list is reread either way, so the button
    // picture shows the stored switch.
    if (rc != 0)
        Msg::error(QStringLiteral("Команда не передалась"));
    openList(id);
    if (rc == 0)
        Q_EMIT m_ctx.devicesChanged();
}
