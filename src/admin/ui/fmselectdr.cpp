/*
 * Implements a modal chooser of a directory or a file, where a directory tree and a file list
 * share the chosen directory m_dir. The path field shows that directory, or the chosen file's
 * name, or text typed by the user. A choice in the tree goes through directoryChosen, which roots
 * the file list at m_dir. A typed directory goes through pathTyped and selectDirectory, which move
 * the tree while m_following keeps the typed text. updateOk enables Применить according to the
 * mode, and accept turns the field or the selection into m_result. SelectDirectoryDialog wraps the
 * needed order: construct, selectDirectory, exec, result.
 */
#include "admin/ui/fmselectdr.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/startupstate.h"
#include "common/messageservice.h"

TfmSelectDR::TfmSelectDR(const QString& title, const QString& label, const QString& mask,
                         bool fileMode, bool typingAllowed, QWidget* parent)
    : QDialog(parent), m_mask(mask), m_fileMode(fileMode), m_typing(typingAllowed)
{
    setObjectName(QStringLiteral("fmSelectDR"));
    setWindowTitle(title.isEmpty() ? QStringLiteral("Выбор каталога") : title);
    setModal(true);

    m_dirModel = new QFileSystemModel(this);
    // The tree lists only directories and drives; files are left to the second model.
    m_dirModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    m_dirModel->setRootPath(QDir::rootPath());
    m_tvDirs = new QTreeView(this);
    m_tvDirs->setObjectName(QStringLiteral("tvDirs"));
    m_tvDirs->setModel(m_dirModel);
    // Only the name column is kept.
    for (int c = 1; c < m_dirModel->columnCount(); ++c)
        m_tvDirs->hideColumn(c);
    m_tvDirs->header()->hide();

    m_fileModel = new QFileSystemModel(this);
    m_fileModel->setFilter(QDir::Files);
    // Files that do not match the mask are hidden rather than shown greyed out.
    m_fileModel->setNameFilterDisables(false);
    if (!mask.isEmpty())
        m_fileModel->setNameFilters(mask.split(QLatin1Char(';'), Qt::SkipEmptyParts));
    m_lvFiles = new QListView(this);
    m_lvFiles->setObjectName(QStringLiteral("lvFiles"));
    m_lvFiles->setModel(m_fileModel);
    // Outside file mode the list only shows the directory's files and cannot be used to pick one.
    m_lvFiles->setEnabled(fileMode);

    m_lbPath = new QLabel(label.isEmpty() ? QStringLiteral("Директория БД :") : label, this);
    m_lbPath->setObjectName(QStringLiteral("lbPath"));
    m_edPath = new QLineEdit(this);
    m_edPath->setObjectName(QStringLiteral("edPath"));
    // Without typing, the field only mirrors the tree.
    m_edPath->setReadOnly(!typingAllowed);
    m_lbPath->setBuddy(m_edPath);

    m_btOK = new QPushButton(QStringLiteral("Применить"), this);
    m_btOK->setObjectName(QStringLiteral("btOK"));
    m_btOK->setDefault(true);
    m_btCancel = new QPushButton(QStringLiteral("Отменить"), this);
    m_btCancel->setObjectName(QStringLiteral("btCancel"));
    // Goes to the overridden accept(), so its checks apply to the button too.
    connect(m_btOK, &QPushButton::clicked, this, &TfmSelectDR::accept);
    connect(m_btCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* split = new QSplitter(this);
    split->addWidget(m_tvDirs);
    split->addWidget(m_lvFiles);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(m_lbPath);
    pathRow->addWidget(m_edPath, 1);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(m_btOK, QDialogButtonBox::AcceptRole);
    buttons->addButton(m_btCancel, QDialogButtonBox::RejectRole);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    layout->addLayout(pathRow);
    layout->addWidget(buttons);
    resize(640, 420);

    connect(m_tvDirs->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TfmSelectDR::directoryChosen);
    connect(m_lvFiles->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TfmSelectDR::fileChosen);
    // textChanged fires for both code and user changes and drives the button; textEdited fires
    // only on typing and drives the tree.
    connect(m_edPath, &QLineEdit::textChanged, this, &TfmSelectDR::updateOk);
    connect(m_edPath, &QLineEdit::textEdited, this, &TfmSelectDR::pathTyped);
    // The tree fills in the background: keep the chosen directory in sight as it does.
    connect(m_dirModel, &QFileSystemModel::directoryLoaded, this, &TfmSelectDR::keepCurrentInSight);
    updateOk();
}

void TfmSelectDR::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Only a laid-out view can scroll: once more after the first layout.
    QTimer::singleShot(0, this, &TfmSelectDR::keepCurrentInSight);
}

void TfmSelectDR::keepCurrentInSight()
{
    if (m_dir.isEmpty())
        return;
    // The index of the chosen directory may only now exist: the model loads as it goes.
    const QModelIndex index = m_dirModel->index(m_dir);
    if (!index.isValid())
        return;
    if (m_tvDirs->currentIndex() != index) {
        // Signals are blocked so that moving the current index does not run directoryChosen, which
        // would reset the field and the chosen file.
        const QSignalBlocker block(m_tvDirs->selectionModel());
        m_tvDirs->setCurrentIndex(index);
    }
    m_tvDirs->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void TfmSelectDR::pathTyped(const QString& text)
{
    if (IsBlank(text))
        return;
    // A relative path is resolved against the chosen directory, or against home before one is
    // chosen; for example, "sub" with m_dir "/data" gives "/data/sub".
    const QString path =
        QDir::cleanPath(QDir(m_dir.isEmpty() ? QDir::homePath() : m_dir)
                            .absoluteFilePath(QDir::fromNativeSeparators(text.trimmed())));
    // Only an existing directory different from the current one moves the tree, so partly typed
    // names change nothing.
    if (!QFileInfo(path).isDir() || path == m_dir)
        return;
    m_following = true;
    // The flag is reset when the function leaves, even if selectDirectory throws.
    const auto done = qScopeGuard([this] { m_following = false; });
    selectDirectory(path);
}

void TfmSelectDR::selectDirectory(const QString& dir)
{
    QString d = QDir::cleanPath(QDir(dir).absolutePath());
    // Start at the nearest directory that exists.
    while (!QFileInfo(d).isDir() && d != QDir::rootPath() && !d.isEmpty())
        d = QFileInfo(d).absolutePath();
    const QModelIndex index = m_dirModel->index(d);
    if (index.isValid()) {
        // When the index changes, currentChanged runs directoryChosen from here.
        m_tvDirs->setCurrentIndex(index);
        m_tvDirs->scrollTo(index);
    }
    // Skipped when the tree's signal has normally already made d the chosen directory, so
    // directoryChosen does not run twice.
    if (m_dir != d) {
        m_dir = d;
        directoryChosen();
    }
}

void TfmSelectDR::directoryChosen()
{
    const QModelIndex index = m_tvDirs->currentIndex();
    if (index.isValid())
        m_dir = m_dirModel->filePath(index);
    // A file chosen in the previous directory is dropped, so in file mode Применить stays disabled
    // until a new file is picked.
    m_file.clear();
    // setRootPath returns the file model's index for m_dir, and that index becomes the list's
    // root.
    m_lvFiles->setRootIndex(m_fileModel->setRootPath(m_dir));
    // The path follows the tree also when it may be typed: the tree is where one starts. While
    // the tree follows what is being typed, the text stays as typed.
    if (!m_following) {
        // In file mode the field names a file, so moving to another directory empties it.
        if (!m_fileMode)
            m_edPath->setText(QDir::toNativeSeparators(m_dir));
        else
            m_edPath->clear();
    }
    updateOk();
}

void TfmSelectDR::fileChosen()
{
    const QModelIndex index = m_lvFiles->currentIndex();
    m_file = index.isValid() ? m_fileModel->filePath(index) : QString();
    if (m_fileMode)
        m_edPath->setText(QFileInfo(m_file).fileName());
    updateOk();
}

void TfmSelectDR::updateOk()
{
    // File mode needs a selected file, typing mode needs non-blank text, and otherwise a chosen
    // directory is enough.
    if (m_fileMode)
        m_btOK->setEnabled(!m_file.isEmpty());
    else if (m_typing)
        m_btOK->setEnabled(!IsBlank(m_edPath->text()));
    else
        m_btOK->setEnabled(!m_dir.isEmpty());
}

void TfmSelectDR::accept()
{
    // Refuses every accept while Применить is disabled, whatever route reaches this method.
    if (!m_btOK->isEnabled())
        return;
    if (m_fileMode) {
        m_result = m_file;
        QDialog::accept();
        return;
    }
    QString path = m_typing ? m_edPath->text().trimmed() : m_dir;
    // A relative path is taken from the directory shown in the tree.
    path = QDir::cleanPath(QDir(m_dir.isEmpty() ? QDir::homePath() : m_dir)
                               .absoluteFilePath(QDir::fromNativeSeparators(path)));
    if (QFileInfo(path).isDir()) {
        m_result = path;
        QDialog::accept();
        return;
    }
    // Declining the creation cancels the whole dialog, so the caller gets an empty result.
    if (!Msg::question(QStringLiteral("Указанная директория не существует. Создать ?"))) {
        reject();
        return;
    }
    // Both mkpath's result and the directory's presence afterwards are checked before the path is
    // returned.
    if (!QDir().mkpath(path) || !QFileInfo(path).isDir()) {
        Msg::error(QStringLiteral("Не удалось создать директорию"));
        reject();
        return;
    }
    m_result = path;
    QDialog::accept();
}

QString SelectDirectoryDialog(const QString& title, const QString& label, const QString& mask,
                              bool fileMode, bool typingAllowed, const QString& startDir,
                              QWidget* parent)
{
    TfmSelectDR dlg(title, label, mask, fileMode, typingAllowed, parent);
    // A blank start falls back to the home directory, and selectDirectory walks up to the nearest
    // directory that exists.
    dlg.selectDirectory(IsBlank(startDir) ? QDir::homePath() : startDir);
    if (dlg.exec() != QDialog::Accepted)
        return {};
    // Empty when cancelled, which also covers a declined or failed creation.
    return dlg.result();
}
