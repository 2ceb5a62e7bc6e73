#pragma once

#include <QDialog>

class QFileSystemModel;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QTreeView;

// The directory chooser of the database commands: a directory tree, the files of the chosen
// directory matching a mask (usable only in file mode) and the chosen path, which the caller
// may allow to be typed. A typed directory that does not exist is offered to be created.
class TfmSelectDR : public QDialog
{
    Q_OBJECT
public:
    TfmSelectDR(const QString& title, const QString& label, const QString& mask, bool fileMode,
                bool typingAllowed, QWidget* parent = nullptr);

    // Shows `dir` as the chosen directory (the tree follows).
    void selectDirectory(const QString& dir);
    QString chosenDirectory() const { return m_dir; }
    // The result after OK: the typed path, the selected file or the chosen directory.
    QString result() const { return m_result; }

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void directoryChosen();
    // A typed path that names a directory shows that directory in the tree and the file list.
    void pathTyped(const QString& text);
    void keepCurrentInSight();
    void fileChosen();
    void updateOk();

    QString m_mask;
    bool m_fileMode;
    bool m_typing;
    QString m_dir;
    bool m_following = false; // the tree follows the field: the field keeps its text
    QString m_file;
    QString m_result;
    QFileSystemModel* m_dirModel;
    QFileSystemModel* m_fileModel;
    QTreeView* m_tvDirs;
    QListView* m_lvFiles;
    QLabel* m_lbPath;
    QLineEdit* m_edPath;
    QPushButton* m_btOK;
    QPushButton* m_btCancel;
};

// Shows the chooser starting in `startDir`; the chosen path, empty when cancelled.
QString SelectDirectoryDialog(const QString& title, const QString& label, const QString& mask,
                              bool fileMode, bool typingAllowed, const QString& startDir,
                              QWidget* parent = nullptr);
