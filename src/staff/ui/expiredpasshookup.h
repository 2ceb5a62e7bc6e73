#pragma once

#include <QObject>
#include <memory>

class QWidget;
class AppContext;
class ConsoleExpiredSync;
class TfmExpiredPasses;

// Lends the data module the expired-pass review of the console for as long as the main window
// lives: the question box and the controller work with its log window.
class ExpiredPassHookup : public QObject
{
    Q_OBJECT
public:
    ExpiredPassHookup(AppContext& context, QWidget* window);
    ~ExpiredPassHookup() override;

private:
    AppContext& m_ctx;
    TfmExpiredPasses* m_prompt;
    std::unique_ptr<ConsoleExpiredSync> m_sync;
};
