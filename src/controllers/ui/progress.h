#pragma once

#include <QString>

class TfrmProgress;

// The progress window of driver commands: one at a time, shown without being modal.
void ShowProgress(const QString& text, int maximum); // replaces any open one
// true when there is no window; otherwise advances it and says whether it is still shown
// (false after the user pressed cancel).
bool StepProgress(int n);
void CloseProgress();
void StartProgressTimer();
TfrmProgress* CurrentProgressWindow();
