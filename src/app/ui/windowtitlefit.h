#pragma once

class QWidget;

// Widens a dialog so that the window manager shows its whole title: the caption in a bold
// title-bar font plus room for the frame's icon and buttons. Call after the caption is set;
// the dialog never gets wider than the screen it is on.
void FitWindowTitle(QWidget* window);
