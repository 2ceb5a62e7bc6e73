#pragma once

#include <memory>

#include "app/loginprompt.h"

class QWidget;
class TDMF;
class TdmSCD77;
class TfrmLog;

// The expired-pass review's controller work as the console runs it: on the main database, with
// its lines in the log window, which stays open afterwards for the operator to read.
class ConsoleExpiredSync : public IExpiredPassSync
{
public:
    ConsoleExpiredSync(TDMF& dmf, TdmSCD77& dm, QWidget* parent);
    ~ConsoleExpiredSync() override;

    void fullDevicePass() override;
    void checkPasses(const QList<int>& staffIds) override;
    TfrmLog* logWindow() const { return m_window; }

private:
    TfrmLog* window();

    TDMF& m_dmf;
    TdmSCD77& m_dm;
    QWidget* m_parent;
    TfrmLog* m_window = nullptr;
};
