#pragma once

#include <QDialog>

#include "database/aliasregistry.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// Where a database on a PostgreSQL server is: host, port, database and user (and the SSL
// mode). The password is never asked for here: the client library takes it from ~/.pgpass or
// PGPASSWORD, so it is neither shown nor stored by the console.
class TfmServerDb : public QDialog
{
    Q_OBJECT
public:
    TfmServerDb(const QString& caption, const AliasDef& preset, QWidget* parent = nullptr);

    AliasDef server() const;

    // Shows the dialog; true with *server filled when the operator confirmed.
    static bool ask(const QString& caption, AliasDef* server, QWidget* parent = nullptr);

    // What the dialog showed last when the operator confirmed it (host, port, user, SSL mode,
    // and the database of the switch or of the creation); `fallback` when nothing is kept yet.
    // The password is never kept.
    static AliasDef remembered(bool creating, const AliasDef& fallback);
    static void remember(const AliasDef& server, bool creating);

private:
    void check();

    QLineEdit* m_edHost;
    QSpinBox* m_sePort;
    QLineEdit* m_edDatabase;
    QLineEdit* m_edUser;
    QComboBox* m_cbSslMode;
    QLabel* m_lbProblem;
    QPushButton* m_btOk;
};
