/*
 * Collects what a restore needs: a directory of archives, a target, an archive chosen from the
 * list and, for a directory target, whether to switch afterwards. The target is a directory, or
 * for a server the name of a database. fillList rebuilds the archive list from the archive
 * directory whenever that directory is browsed or edited. update() enables Начать only while both
 * fields are filled and the list is not empty. start() checks the choices again and stores the
 * archive's full path and the target for archivePath() and targetDir() before accepting.
 */
#include "admin/ui/fmrestore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/messageservice.h"
#include "database/dbarchive.h"
#include "database/dbcreator.h"
#include "database/dberror.h"

namespace {
QToolButton* browseButton(const char* name, const QString& hint, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QStringLiteral("..."));
    b->setToolTip(hint);
    return b;
}

// Turns field text into a clean '/'-separated path; for example, " /data/arch/./old/ " becomes
// "/data/arch/old".
QString cleanDir(const QString& text)
{
    return QDir::cleanPath(QDir::fromNativeSeparators(text.trimmed()));
}
} // namespace

TfmRestore::TfmRestore(const QString& startDir, QWidget* parent, bool serverTarget)
    : TfmMaintenanceDialog(199, parent), m_server(serverTarget)
{
    setObjectName(QStringLiteral("fmRestore"));
    setWindowTitle(QStringLiteral("Воcстановление БД Arvena-S-77 из архива"));
    QString dir = DbArchive::DirArchieve.get();
    // A stored directory that has gone is only skipped here, not cleared from the setting as the
    // archive dialog does.
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        dir = startDir;
    auto* dirs = new QGroupBox(QStringLiteral(" Директории "), this);
    m_edArchDir = new QLineEdit(QDir::toNativeSeparators(dir), dirs);
    m_edArchDir->setObjectName(QStringLiteral("edArchDir"));
    auto* browseArch =
        browseButton("btBrowseArch", QStringLiteral("Поиск директории архивов БД"), dirs);
    m_edTarget = new QLineEdit(dirs);
    m_edTarget->setObjectName(QStringLiteral("edTarget"));
    auto* browseTarget = browseButton(
        "btBrowseTarget", QStringLiteral("Поиск директории для восстанавливаемого архива"), dirs);
    auto* archRow = new QHBoxLayout;
    archRow->addWidget(m_edArchDir, 1);
    archRow->addWidget(browseArch);
    auto* targetRow = new QHBoxLayout;
    targetRow->addWidget(m_edTarget, 1);
    targetRow->addWidget(browseTarget);
    auto* dirForm = new QFormLayout(dirs);
    dirForm->addRow(QStringLiteral("- архивов БД"), archRow);
    dirForm->addRow(m_server ? QStringLiteral("- имя новой или пустой БД на сервере")
                             : QStringLiteral("- для восстанавливаемой БД"),
                    targetRow);
    // For a server target the database name is typed, so the directory chooser is hidden.
    browseTarget->setVisible(!m_server);
    m_cbArchive = new QComboBox(this);
    m_cbArchive->setObjectName(QStringLiteral("cbArchive"));
    m_ckSwitch =
        new QCheckBox(QStringLiteral("По завершении перейти к разархивированной БД"), this);
    m_ckSwitch->setObjectName(QStringLiteral("ckSwitch"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Имя архивного файла:"), m_cbArchive);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(dirs);
    layout->addLayout(form);
    layout->addWidget(m_ckSwitch);
    // switchAfter() also returns false for a server target, whatever the hidden box holds.
    m_ckSwitch->setVisible(!m_server);
    layout->addWidget(buttonRow());
    resize(520, 220);
    connect(browseArch, &QToolButton::clicked, this, &TfmRestore::browseArchives);
    connect(browseTarget, &QToolButton::clicked, this, &TfmRestore::browseTarget);
    // The archive directory field has no direct link to update(); its effect arrives through
    // fillList, which ends with update().
    connect(m_edTarget, &QLineEdit::textChanged, this, &TfmRestore::update);
    // The list is rebuilt only when editing finishes, not on each keystroke, so a half-typed path
    // is never scanned.
    connect(m_edArchDir, &QLineEdit::editingFinished, this, [this] { fillList(false); });
    // The first fill is silent; a starting directory with no archives just leaves Начать disabled.
    fillList(false);
}

bool TfmRestore::switchAfter() const
{
    return !m_server && m_ckSwitch->isChecked();
}

void TfmRestore::update()
{
    setStartEnabled(!m_edArchDir->text().trimmed().isEmpty() &&
                    !m_edTarget->text().trimmed().isEmpty() && m_cbArchive->count() > 0);
}

void TfmRestore::fillList(bool sayWhenEmpty)
{
    // Cleared first, so a directory that is missing or is not a directory leaves the list empty
    // rather than stale.
    m_cbArchive->clear();
    const QString dir = cleanDir(m_edArchDir->text());
    if (!dir.isEmpty() && QFileInfo(dir).isDir())
        m_cbArchive->addItems(DbArchive::listArchives(dir));
    // Only a browsed directory reports an empty result; the first fill and edits in the field stay
    // silent.
    if (m_cbArchive->count() == 0 && sayWhenEmpty)
        Msg::information(QStringLiteral("В выбранной директории архивные файлы не обнаружены"));
    update();
}

void TfmRestore::browseArchives()
{
    const QString dir = Msg::service().chooseDirectory(QStringLiteral("Директория с архивами БД"),
                                                       m_edArchDir->text());
    if (dir.isEmpty())
        return;
    m_edArchDir->setText(QDir::toNativeSeparators(QDir::cleanPath(dir)));
    DbArchive::DirArchieve.set(QDir::cleanPath(dir));
    fillList(true);
}

void TfmRestore::browseTarget()
{
    // Starts with no directory, unlike the archive chooser, which starts at the field's text.
    const QString dir =
        Msg::service().chooseDirectory(QStringLiteral("Директория для БД из архива"), QString());
    // A directory that already holds a database is refused, and the field keeps its previous text.
    if (dir.isEmpty() || !DirHasNoDatabase(dir))
        return;
    m_edTarget->setText(QDir::toNativeSeparators(QDir::cleanPath(dir)));
}

void TfmRestore::start()
{
    const QString dir = cleanDir(m_edArchDir->text());
    if (!QFileInfo(dir).isDir()) {
        Msg::error(QStringLiteral("Директория архивов БД не найдена"));
        // The stale setting is cleared, but the field is left as typed.
        DbArchive::DirArchieve.set(QString());
        return;
    }
    // The file name comes from the current list entry; if it yields an empty name, start() stops
    // below without a message.
    const QString file = DbArchive::fileOfEntry(m_cbArchive->currentText());
    if (m_server) {
        // The name is checked, and the database created or found empty, by the restore.
        const QString name = m_edTarget->text().trimmed();
        if (name.isEmpty() || file.isEmpty())
            return;
        // Joins the archive directory and the entry's file; for example, "/data/arch" and "a.bak"
        // give "/data/arch/a.bak".
        m_archive = QDir(dir).filePath(file);
        m_target = name;
        accept();
        return;
    }
    const QString target = cleanDir(m_edTarget->text());
    if (!QFileInfo(target).isDir()) {
        Msg::error(QStringLiteral("Директория для восстанавливаемой БД не найдена"));
        return;
    }
    // Checked again now: something may have been put there since it was chosen.
    if (!DirHasNoDatabase(target))
        return;
    if (file.isEmpty())
        return;
    m_archive = QDir(dir).filePath(file);
    m_target = target;
    accept();
}
