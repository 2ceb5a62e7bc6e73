#pragma once

#include <QApplication>

// The console's application object. Handlers catch their own errors; one that escapes anyway
// is logged as a fault and shown (ShowAppException) instead of ending the program.
class AcsApplication : public QApplication
{
    Q_OBJECT
public:
    AcsApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
