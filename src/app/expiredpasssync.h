#pragma once

#include <QList>

#include "app/loginprompt.h"

class TDMF;
class ISyncLog;

// What the expired-pass review of the login pushes to the controllers: the full device pass
// (every controller reloaded) and the pass check.
class ExpiredPassSync : public IExpiredPassSync
{
public:
    explicit ExpiredPassSync(TDMF& dmf, ISyncLog* log = nullptr) : m_dmf(dmf), m_log(log) {}

    void fullDevicePass() override;
    // The check runs over every pass: a pass of these staff is decided by all their rights.
    void checkPasses(const QList<int>& staffIds) override;

private:
    TDMF& m_dmf;
    ISyncLog* m_log;
};
