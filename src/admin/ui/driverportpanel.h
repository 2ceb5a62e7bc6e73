#pragma once

#include <QGroupBox>

class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class AppContext;
class TfrAdminMain;

// " Установки ": the computer and port of the driver with the connection to it, and the port of
// the desk reader with its search.
class DriverPortPanel : public QGroupBox
{
    Q_OBJECT
public:
    DriverPortPanel(TfrAdminMain& frame, AppContext& context, QWidget* parent);

    // The first showing: the computers used before, the computer and port of the moment.
    void init();
    // Each showing: the reader's port and whether a connection can be tried.
    void refresh();
    QList<QWidget*> tabOrder() const;

    // "Подключиться к драйверу системы".
    void ServConnect();
    // "Опросить контрольный считыватель".
    void FindDeskReader();

private:
    void comPortChosen(int index);
    void readerPortChosen(int index);
    void computerEntered();
    void rememberComputer(const QString& name);
    void setRecentComputers(const QStringList& names);

    TfrAdminMain& m_frame;
    AppContext& m_ctx;
    QLineEdit* m_edNetComp;
    QToolButton* m_btNetComp;
    QMenu* m_mnNetComp;
    QComboBox* m_cbComPort;
    QPushButton* m_btConnect;
    QComboBox* m_cbReaderPort;
    QPushButton* m_btFindReader;
};
