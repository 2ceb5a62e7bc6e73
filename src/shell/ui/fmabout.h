#pragma once

#include <QDialog>
#include <QSqlDatabase>

// "О программе": the program's title and version, the version of the open database, and the
// maker's web page and mail address (opened with the desktop's handlers).
class TfmAbout : public QDialog
{
    Q_OBJECT
public:
    // db: the open database; without one the database line is left out.
    explicit TfmAbout(const QSqlDatabase& db, QWidget* parent = nullptr);
};

// Shows the about box modally.
void ShowAbout(const QSqlDatabase& db, QWidget* parent = nullptr);
