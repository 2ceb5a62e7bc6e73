#pragma once

#include <QStringList>

#include "admin/ui/fmmaintenancedialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

// The restore dialog: the directory of archives (kept in [ARCHIEVE] DirArchieve), the
// directory for the restored database, the archive from the list and whether to switch to the
// restored database afterwards. For a server database the target is the name of a new or empty
// database on the same server, and the switch is not offered.
class TfmRestore : public TfmMaintenanceDialog
{
    Q_OBJECT
public:
    TfmRestore(const QString& startDir, QWidget* parent = nullptr, bool serverTarget = false);

    // After OK:
    QString archivePath() const { return m_archive; }
    // The directory, or the server database's name.
    QString targetDir() const { return m_target; }
    bool switchAfter() const;

protected:
    void start() override;

private:
    void browseArchives();
    void browseTarget();
    void fillList(bool sayWhenEmpty);
    void update();

    QLineEdit* m_edArchDir;
    QLineEdit* m_edTarget;
    QComboBox* m_cbArchive;
    QCheckBox* m_ckSwitch;
    QString m_archive;
    QString m_target;
    bool m_server = false;
};
