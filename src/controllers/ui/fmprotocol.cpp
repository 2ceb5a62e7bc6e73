/*
 * Shows configuration results as a two-column list and writes them back to a text file.
 * setResultList splits each line at its first dot into the two columns, and ShowResultList does
 * that and then runs the dialog modally. The save button asks for a path, adds ".txt" when the
 * name has no suffix, calls SaveToFile and remembers the folder for the next save.
 */
#include "controllers/ui/fmprotocol.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/messageservice.h"

namespace {
// The folder of the last successful save, shared by every instance for the life of the process.
QString& lastSaveDir()
{
    static QString dir;
    return dir;
}
} // namespace

TfmProtocol::TfmProtocol(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmProtocol"));
    setWindowTitle(QStringLiteral("Результаты конфигурации"));
    setMinimumSize(470, 310);
    setMaximumHeight(424);
    m_header = new QLabel(this);
    m_header->setObjectName(QStringLiteral("paHeader"));
    m_header->setFrameShape(QFrame::Panel);
    m_header->setAlignment(Qt::AlignCenter);
    m_lvMessage = new QTreeWidget(this);
    m_lvMessage->setObjectName(QStringLiteral("lvMessage"));
    m_lvMessage->setRootIsDecorated(false);
    m_lvMessage->setHeaderLabels({QStringLiteral("Таблицы"), QStringLiteral("Результат")});
    m_lvMessage->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_bbSave = new QPushButton(QStringLiteral("Сохранить"), this);
    m_bbSave->setObjectName(QStringLiteral("bbSave"));
    m_btClose = new QPushButton(QStringLiteral("Закрыть"), this);
    m_btClose->setObjectName(QStringLiteral("btClose"));
    m_btClose->setDefault(true);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(m_bbSave, QDialogButtonBox::ActionRole);
    buttons->addButton(m_btClose, QDialogButtonBox::AcceptRole);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_header);
    layout->addWidget(m_lvMessage, 1);
    layout->addWidget(buttons);
    resize(520, 340);
    connect(m_bbSave, &QPushButton::clicked, this, &TfmProtocol::bbSaveClick);
    connect(m_btClose, &QPushButton::clicked, this, &QDialog::accept);
}

void TfmProtocol::setResultList(const QString& caption, const QString& header, bool showSave,
                                const QStringList& lines)
{
    setWindowTitle(caption);
    m_header->setText(header);
    m_bbSave->setVisible(showSave);
    m_lvMessage->clear();
    for (const QString& line : lines) {
        // Only the first dot splits: "Cards.done. 3" gives "Cards" and "done. 3", and a line
        // without a dot fills only the first column.
        const int dot = line.indexOf(QLatin1Char('.'));
        auto* item = new QTreeWidgetItem(m_lvMessage);
        item->setText(0, dot < 0 ? line : line.left(dot));
        item->setText(1, dot < 0 ? QString() : line.mid(dot + 1));
    }
}

void TfmProtocol::ShowResultList(const QString& caption, const QString& header, bool showSave,
                                 const QStringList& lines)
{
    setResultList(caption, header, showSave, lines);
    exec();
}

bool TfmProtocol::SaveToFile(const QString& path) const
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an existing file as it was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    for (int i = 0; i < m_lvMessage->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = m_lvMessage->topLevelItem(i);
        // Rows are joined with ". " rather than the bare dot they were split on, so the saved text
        // need not match the input lines byte for byte.
        f.write(
            (item->text(0) + QStringLiteral(". ") + item->text(1) + QLatin1Char('\n')).toUtf8());
    }
    return f.commit();
}

void TfmProtocol::bbSaveClick()
{
    QString path = Msg::service().chooseSaveFile(QStringLiteral("Сохранить"), lastSaveDir(),
                                                 QStringLiteral("Текст (*.txt);;Все файлы (*)"));
    if (path.isEmpty())
        return;
    // "protocol" becomes "protocol.txt", and a name that already has a suffix keeps it.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".txt");
    if (!SaveToFile(path)) {
        Msg::error(QStringLiteral("Данные сохранить не удалось"));
        return;
    }
    // Only a successful save updates the remembered folder.
    lastSaveDir() = QFileInfo(path).absolutePath();
}
