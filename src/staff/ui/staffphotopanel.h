#pragma once

#include <QByteArray>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;

// The photograph of the register card: the picture and its buttons "Загрузить", "Вставить",
// "Удалить". Pictures are kept as JPEG, which every workstation shows. The card decides whether
// the picture may change and takes the new one into its record.
class StaffPhotoPanel : public QWidget
{
    Q_OBJECT
public:
    explicit StaffPhotoPanel(QWidget* parent = nullptr);

    // Shows the picture (none for data that is no picture).
    void showPhoto(const QByteArray& photo);
    // Whether the card has a record whose picture may change: the buttons follow it, "Вставить"
    // also the clipboard and "Удалить" a picture being there.
    void setEditable(bool editable);
    static bool clipboardHasImage();

    // A picture from a file the operator picks: nothing when he cancels, empty when the file is
    // no picture (which clears the picture).
    static std::optional<QByteArray> fromFile();
    // The picture on the clipboard; nothing (after saying so) when there is none.
    static std::optional<QByteArray> fromClipboard();

    QPushButton* loadButton() const { return m_btLoad; }
    QPushButton* pasteButton() const { return m_btPaste; }
    QPushButton* deleteButton() const { return m_btDelete; }

private:
    void updateButtons();

    bool m_editable = false;
    bool m_hasPhoto = false;
    QLabel* m_image;
    QPushButton* m_btLoad;
    QPushButton* m_btPaste;
    QPushButton* m_btDelete;
};
