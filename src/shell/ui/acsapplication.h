#pragma once

#include <QApplication>

// The console's application object: an exception escaping any event handler is shown to the
// operator (ShowAppException) instead of ending the program.
class AcsApplication : public QApplication
{
    Q_OBJECT
public:
    AcsApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
