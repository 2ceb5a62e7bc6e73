/*
 * Asks for a server database connection, made of host, port, database, user and SSL mode, and
 * returns it as an AliasDef with the POSTGRES driver. check() validates the text fields on each
 * change, showing the first problem in red and disabling ОК while there is one. The static ask()
 * runs the dialog on a preset and overwrites that preset only on OK. remembered() and remember()
 * keep the last values in the SERVERDB section of the main settings file, with separate database
 * names for creating and for opening.
 */
#include "admin/ui/fmserverdb.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QVBoxLayout>

#include "common/settingvalue.h"

namespace {
// The last server the operator typed in, so that a failed attempt is not typed again.
const SettingValue<QString> LastHost("SERVERDB", "Host", QString());
// 0 means no remembered port; the constructor then shows 5432.
const SettingValue<int> LastPort("SERVERDB", "Port", 0);
const SettingValue<QString> LastUser("SERVERDB", "User", QString());
const SettingValue<QString> LastSslMode("SERVERDB", "SslMode", QString());
const SettingValue<QString> LastDatabase("SERVERDB", "Database", QString());
const SettingValue<QString> LastNewDatabase("SERVERDB", "NewDatabase", QString());

// A letter or underscore followed by up to 62 letters, digits or underscores, 63 characters at
// most; for example, "db_2" matches and "2db" does not.
const QRegularExpression kDatabaseName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
// Allows letters, digits, '_', '.', ':', '/', '[', ']' and '-'. Empty text also passes; the
// placeholder presents it as this computer.
const QRegularExpression kHostText(QStringLiteral("^[A-Za-z0-9_.:/\\[\\]-]*$"));
} // namespace

TfmServerDb::TfmServerDb(const QString& caption, const AliasDef& preset, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fmServerDb"));
    setWindowTitle(caption);
    setMinimumWidth(460);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    m_edHost = new QLineEdit(preset.host, this);
    m_edHost->setObjectName(QStringLiteral("edHost"));
    m_edHost->setPlaceholderText(QStringLiteral("этот компьютер"));
    form->addRow(QStringLiteral("&Сервер:"), m_edHost);

    m_sePort = new QSpinBox(this);
    m_sePort->setObjectName(QStringLiteral("sePort"));
    m_sePort->setRange(1, 65535);
    // A preset port of 0 or less shows 5432 instead.
    m_sePort->setValue(preset.port > 0 ? preset.port : 5432);
    form->addRow(QStringLiteral("&Порт:"), m_sePort);

    m_edDatabase = new QLineEdit(preset.database, this);
    m_edDatabase->setObjectName(QStringLiteral("edDatabase"));
    form->addRow(QStringLiteral("&База данных:"), m_edDatabase);

    m_edUser = new QLineEdit(preset.user, this);
    m_edUser->setObjectName(QStringLiteral("edUser"));
    m_edUser->setPlaceholderText(QStringLiteral("пользователь системы"));
    form->addRow(QStringLiteral("По&льзователь:"), m_edUser);

    m_cbSslMode = new QComboBox(this);
    m_cbSslMode->setObjectName(QStringLiteral("cbSslMode"));
    // The first entry carries an empty value, so choosing it leaves the SSL mode of the result
    // empty.
    m_cbSslMode->addItem(QStringLiteral("по умолчанию"), QString());
    for (const char* mode : {"disable", "prefer", "require", "verify-ca", "verify-full"})
        m_cbSslMode->addItem(QString::fromLatin1(mode), QString::fromLatin1(mode));
    const int ssl = m_cbSslMode->findData(preset.sslMode);
    // A preset mode that is not in the list, or an empty one, selects the first entry.
    m_cbSslMode->setCurrentIndex(ssl < 0 ? 0 : ssl);
    form->addRow(QStringLiteral("S&SL:"), m_cbSslMode);

    auto* hint = new QLabel(
        QStringLiteral("Пароль берется из файла ~/.pgpass или переменной PGPASSWORD"), this);
    hint->setObjectName(QStringLiteral("lbPasswordHint"));
    hint->setWordWrap(true);
    layout->addWidget(hint);
    m_lbProblem = new QLabel(this);
    m_lbProblem->setObjectName(QStringLiteral("lbProblem"));
    m_lbProblem->setStyleSheet(QStringLiteral("color: #a00000"));
    layout->addWidget(m_lbProblem);

    auto* buttons = new QDialogButtonBox(this);
    m_btOk = buttons->addButton(QStringLiteral("ОК"), QDialogButtonBox::AcceptRole);
    m_btOk->setObjectName(QStringLiteral("btOk"));
    m_btOk->setDefault(true);
    QPushButton* cancel =
        buttons->addButton(QStringLiteral("Отменить"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btCancel"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The port and SSL mode are not checked here: the spin box and the list only offer values in
    // range.
    for (QLineEdit* e : {m_edHost, m_edDatabase, m_edUser})
        connect(e, &QLineEdit::textChanged, this, &TfmServerDb::check);
    check();
    m_edHost->setFocus();
}

void TfmServerDb::check()
{
    QString problem;
    // Checks run in order and only the first problem is shown; for example, a bad host hides an
    // empty database name.
    if (!kHostText.match(m_edHost->text().trimmed()).hasMatch())
        problem = QStringLiteral("Недопустимое имя сервера");
    else if (m_edDatabase->text().trimmed().isEmpty())
        problem = QStringLiteral("Введите имя базы данных");
    else if (!kDatabaseName.match(m_edDatabase->text().trimmed()).hasMatch())
        problem = QStringLiteral("Имя базы данных: латинские буквы, цифры и _, не с цифры");
    else if (m_edUser->text().contains(QLatin1Char(' ')))
        problem = QStringLiteral("Недопустимое имя пользователя");
    m_lbProblem->setText(problem);
    m_btOk->setEnabled(problem.isEmpty());
}

AliasDef TfmServerDb::server() const
{
    AliasDef def;
    def.driver = QStringLiteral("POSTGRES");
    // Fields are trimmed, matching the text check() validated.
    def.host = m_edHost->text().trimmed();
    def.port = m_sePort->value();
    def.database = m_edDatabase->text().trimmed();
    def.user = m_edUser->text().trimmed();
    def.sslMode = m_cbSslMode->currentData().toString();
    return def;
}

bool TfmServerDb::ask(const QString& caption, AliasDef* server, QWidget* parent)
{
    // The dialog is filled from *server, so server must point to a valid AliasDef; it is replaced
    // only on OK.
    TfmServerDb dialog(caption, *server, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *server = dialog.server();
    return true;
}

AliasDef TfmServerDb::remembered(bool creating, const AliasDef& fallback)
{
    // Returns fallback unchanged when no port, host, user or chosen database name is stored.
    // Otherwise the stored values replace fallback's connection fields, and unset ones take their
    // defaults; for example, an unstored port gives 0.
    const SettingsFile& file = *SettingsFile::main();
    // Creating and opening keep separate database names, so saving one never overwrites the other.
    const SettingValue<QString>& database = creating ? LastNewDatabase : LastDatabase;
    if (!LastPort.isSet(file) && !LastHost.isSet(file) && !LastUser.isSet(file) &&
        !database.isSet(file))
        return fallback;
    AliasDef def = fallback;
    def.driver = QStringLiteral("POSTGRES");
    def.host = LastHost.get(file);
    def.port = LastPort.get(file);
    def.user = LastUser.get(file);
    def.sslMode = LastSslMode.get(file);
    def.database = database.get(file);
    return def;
}

void TfmServerDb::remember(const AliasDef& server, bool creating)
{
    // All connection fields are written each time; only the database name goes to the key that
    // creating selects.
    SettingsFile& file = *SettingsFile::main();
    LastHost.set(server.host, file);
    LastPort.set(server.port, file);
    LastUser.set(server.user, file);
    LastSslMode.set(server.sslMode, file);
    (creating ? LastNewDatabase : LastDatabase).set(server.database, file);
}
