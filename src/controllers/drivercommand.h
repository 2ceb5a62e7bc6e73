#pragma once

#include <QString>
#include <functional>
#include <memory>

class IDriver;

// One driver command with the issue / poll / fetch / delete protocol, as the command runner
// carries it out.
struct DriverCommand
{
    // What a driver call that raises leaves as the result.
    enum class OnRaise {
        LastValue,   // the value current at that moment
        Internal,    // 22
        IssueOrWait, // 26 while issuing, 22 while waiting
    };

    QString text;
    OnRaise onRaise = OnRaise::LastValue;
    bool cardList = false;
    bool showClassBox = false;
    std::function<int(IDriver&, int& cmd)> issue;
    // Fetching commands: the list call, on the driver worker ...
    std::function<int(IDriver&, int& cmd)> fetchList;
    // ... and what follows it on the caller's thread (decoding, keeping): the read's result.
    std::function<int(int listResult, bool show)> fetchDone;
    // Set by the fetch when the command must stay in the driver (its list was not kept).
    std::shared_ptr<bool> keepCommand;
    // Told whether the driver confirmed the delete.
    std::function<void(bool confirmed)> deleted;
};
