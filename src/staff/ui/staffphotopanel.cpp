/*
 * Shows a stored picture scaled into a label, with load, paste and delete buttons. Their enabled
 * state follows three flags: editable, an image on the clipboard, and a picture being present. The
 * static helpers turn a picked file or the clipboard image into bytes and re-encode anything not
 * already JPEG at quality 90. The caller takes those bytes into its record.
 */
#include "staff/ui/staffphotopanel.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QMimeData>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/messageservice.h"

namespace {

// Encodes the image as JPEG at quality 90 into an in-memory array.
QByteArray jpegOf(const QImage& image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return out;
}

QPushButton* button(const char* name, const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

} // namespace

StaffPhotoPanel::StaffPhotoPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pnPhoto"));
    auto* layout = new QVBoxLayout(this);
    m_image = new QLabel(this);
    m_image->setObjectName(QStringLiteral("imgPhoto"));
    m_image->setAlignment(Qt::AlignCenter);
    m_image->setMinimumSize(120, 150);
    m_image->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(m_image, 1);
    auto* buttons = new QHBoxLayout;
    m_btLoad = button("btPhotoLoad", QStringLiteral("Загрузить"), this);
    m_btPaste = button("btPhotoPaste", QStringLiteral("Вставить"), this);
    m_btDelete = button("btPhotoDelete", QStringLiteral("Удалить"), this);
    buttons->addWidget(m_btLoad);
    buttons->addWidget(m_btPaste);
    buttons->addWidget(m_btDelete);
    layout->addLayout(buttons);
    // Follows the clipboard so the paste button is enabled and disabled as its content changes.
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this,
            &StaffPhotoPanel::updateButtons);
    updateButtons();
}

bool StaffPhotoPanel::clipboardHasImage()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data && data->hasImage();
}

void StaffPhotoPanel::setEditable(bool editable)
{
    m_editable = editable;
    updateButtons();
}

void StaffPhotoPanel::updateButtons()
{
    m_btLoad->setEnabled(m_editable);
    m_btPaste->setEnabled(m_editable && clipboardHasImage());
    m_btDelete->setEnabled(m_editable && m_hasPhoto);
}

void StaffPhotoPanel::showPhoto(const QByteArray& photo)
{
    // This is set from the bytes, not from decoding, so undecodable data still enables the delete
    // button.
    m_hasPhoto = !photo.isEmpty(); // data that shows no picture can still be removed
    updateButtons();
    QPixmap pixmap;
    // The pixmap is scaled once, to the label's size at the time of the call, keeping the aspect
    // ratio.
    if (!photo.isEmpty() && pixmap.loadFromData(photo))
        m_image->setPixmap(
            pixmap.scaled(m_image->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        m_image->clear();
}

std::optional<QByteArray> StaffPhotoPanel::fromFile()
{
    const QString path = Msg::service().chooseOpenFile(
        QStringLiteral("Загрузить"), QString(),
        QStringLiteral("Изображения (*.jpg *.jpeg *.bmp *.png);;Все файлы (*)"));
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    QByteArray data;
    // An unreadable file leaves data empty, which ends in an empty result rather than nothing.
    if (file.open(QIODevice::ReadOnly))
        data = file.readAll();
    QByteArray stored;
    QBuffer buffer(&data);
    QImageReader reader(&buffer);
    // The reader only detects the format of the bytes; the image itself is decoded separately
    // below.
    const QByteArray format = reader.format();
    QImage image;
    if (!data.isEmpty() && image.loadFromData(data))
        stored = format == "jpeg" || format == "jpg" ? data : jpegOf(image);
    // An empty array tells the caller the file held no picture, as distinct from nullopt for a
    // cancelled choice.
    return stored;
}

std::optional<QByteArray> StaffPhotoPanel::fromClipboard()
{
    const QImage image = QApplication::clipboard()->image();
    if (image.isNull()) {
        Msg::information(QStringLiteral("В буфере обмена нет изображения"));
        return std::nullopt;
    }
    return jpegOf(image);
}
