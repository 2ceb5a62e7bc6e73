/*
 * Builds the archive dialog from a directory and a file name, and on Начать turns them into the
 * path of an archive that does not exist yet. Начать is enabled only while both fields hold
 * non-blank text. The directory comes from DirArchieve, falling back to startDir, and is stored
 * back there when it is browsed or when the path is accepted. A stored directory that has gone is
 * dropped both at construction and in start(). The caller reads path() only after the dialog is
 * accepted.
 */
#include "admin/ui/fmarchive.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/messageservice.h"
#include "database/dbarchive.h"
#include "database/dberror.h"

TfmArchive::TfmArchive(const QString& startDir, const QString& name, QWidget* parent)
    : TfmMaintenanceDialog(199, parent)
{
    setObjectName(QStringLiteral("fmArchive"));
    setWindowTitle(QStringLiteral("Архивирование БД Arvena-S-77"));
    QString dir = DbArchive::DirArchieve.get();
    if (!dir.isEmpty() && !QFileInfo(dir).isDir()) {
        DbArchive::DirArchieve.set(QString()); // gone since: forgotten
        dir.clear();
    }
    if (dir.isEmpty())
        dir = startDir;
    // The field shows native separators; start() converts them back with fromNativeSeparators
    // before it checks the directory.
    m_edDir = new QLineEdit(QDir::toNativeSeparators(dir), this);
    m_edDir->setObjectName(QStringLiteral("edDir"));
    auto* browse = new QToolButton(this);
    browse->setObjectName(QStringLiteral("btBrowse"));
    browse->setText(QStringLiteral("..."));
    browse->setToolTip(QStringLiteral("Поиск директории для архива БД"));
    m_edName = new QLineEdit(name, this);
    m_edName->setObjectName(QStringLiteral("edName"));
    auto* dirRow = new QHBoxLayout;
    dirRow->addWidget(m_edDir, 1);
    dirRow->addWidget(browse);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Директория с\r\nархивами БД"), dirRow);
    form->addRow(QStringLiteral("Имя архивного файла:"), m_edName);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttonRow());
    resize(460, 150);
    connect(browse, &QToolButton::clicked, this, &TfmArchive::browse);
    connect(m_edDir, &QLineEdit::textChanged, this, &TfmArchive::update);
    connect(m_edName, &QLineEdit::textChanged, this, &TfmArchive::update);
    // Runs once so the start button matches the initial texts; for example, an empty name leaves
    // Начать disabled.
    update();
}

void TfmArchive::update()
{
    setStartEnabled(!m_edDir->text().trimmed().isEmpty() && !m_edName->text().trimmed().isEmpty());
}

void TfmArchive::browse()
{
    const QString dir = Msg::service().chooseDirectory(
        QStringLiteral("Выбор директории для архивной копии БД"), m_edDir->text());
    if (dir.isEmpty())
        return;
    m_edDir->setText(QDir::toNativeSeparators(QDir::cleanPath(dir)));
    // The setting keeps the cleaned path with '/' separators, while the field shows native ones.
    DbArchive::DirArchieve.set(QDir::cleanPath(dir));
}

void TfmArchive::start()
{
    const QString name = m_edName->text().trimmed();
    if (name.isEmpty())
        return;
    const QString dir = QDir::cleanPath(QDir::fromNativeSeparators(m_edDir->text().trimmed()));
    if (!QFileInfo(dir).isDir()) {
        Msg::error(QStringLiteral("Директория архивов БД не найдена"));
        // Both the setting and the field are cleared, so the missing directory is not offered
        // again. Clearing the field also disables Начать through update().
        DbArchive::DirArchieve.set(QString());
        m_edDir->clear();
        return;
    }
    QString path;
    try {
        // archivePath may throw DbError for a name it rejects; its message is shown and the dialog
        // stays open.
        path = DbArchive::archivePath(dir, name);
    } catch (const DbError& e) {
        Msg::error(e.message());
        return;
    }
    // An existing file is never overwritten: the dialog stays open so another name can be typed.
    if (QFileInfo::exists(path)) {
        Msg::error(QStringLiteral("Архив с таким именем уже существует"));
        return;
    }
    // The directory is remembered only once a usable archive path has been found, just before
    // accept() closes the dialog.
    DbArchive::DirArchieve.set(dir);
    m_path = path;
    accept();
}
