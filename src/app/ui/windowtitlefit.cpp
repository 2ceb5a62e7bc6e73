#include "app/ui/windowtitlefit.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace {
// The frame's icon and its three buttons, with the gaps between them.
constexpr int FrameButtons = 130;
} // namespace

void FitWindowTitle(QWidget* window)
{
    if (!window)
        return;
    // Window managers draw titles bold and often a point larger than the dialogs' text.
    QFont font = QApplication::font();
    font.setBold(true);
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() + 1);
    const int wanted = QFontMetrics(font).horizontalAdvance(window->windowTitle()) + FrameButtons;
    int limit = wanted;
    const QScreen* screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        limit = screen->availableGeometry().width() - 40;
    const int width = std::min(wanted, limit);
    if (window->minimumWidth() < width)
        window->setMinimumWidth(width);
    if (window->width() < width)
        window->resize(width, window->height());
}
