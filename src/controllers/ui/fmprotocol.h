#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QPushButton;
class QTreeWidget;

// "Результаты конфигурации": a two-column list of results ("table. result" lines) that can be
// saved to a text file.
class TfmProtocol : public QDialog
{
    Q_OBJECT
public:
    explicit TfmProtocol(QWidget* parent = nullptr);

    // Fills the window and shows it modally.
    void ShowResultList(const QString& caption, const QString& header, bool showSave,
                        const QStringList& lines);
    // Fills the window without showing it.
    void setResultList(const QString& caption, const QString& header, bool showSave,
                       const QStringList& lines);
    // One line per row: table ". " result. false when the file could not be written.
    bool SaveToFile(const QString& path) const;

private:
    void bbSaveClick();

    QLabel* m_header;
    QTreeWidget* m_lvMessage;
    QPushButton* m_bbSave;
    QPushButton* m_btClose;
};
