#pragma once

#include "admin/ui/fmmaintenancedialog.h"

class QLineEdit;

// The archive dialog: the directory of archives (kept in [ARCHIEVE] DirArchieve) and the
// archive's name. Accepted only with a path where a new archive may be written.
class TfmArchive : public TfmMaintenanceDialog
{
    Q_OBJECT
public:
    TfmArchive(const QString& startDir, const QString& name, QWidget* parent = nullptr);

    QString path() const { return m_path; } // after OK: the archive file to write

protected:
    void start() override;

private:
    void browse();
    void update();

    QLineEdit* m_edDir;
    QLineEdit* m_edName;
    QString m_path;
};
