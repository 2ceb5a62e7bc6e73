#pragma once

class TfrmMain;
class AppContext;
class DriverLinkController;

// The start-up of the console in its two steps: creation (settings, driver, database check and
// login) and show (the main connection, the spool of an interrupted run, the operator's start
// subsystem, the hourly timer).
class StartupSequence
{
public:
    StartupSequence(TfrmMain& window, AppContext& context, DriverLinkController& link);

    // False: the program ends.
    bool create();
    void show();
    // The operator's start subsystem (the database work when there is no database).
    void workBegin();

private:
    void placeWindow();
    void replaySpool();

    TfrmMain& m_window;
    AppContext& m_ctx;
    DriverLinkController& m_link;
};
