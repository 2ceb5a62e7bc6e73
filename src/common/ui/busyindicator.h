#pragma once

#include <QWidget>

class QTimer;

// The busy animation of the main window's left panel: a ring of dots turning while busy.
class BusyIndicator : public QWidget
{
    Q_OBJECT
public:
    explicit BusyIndicator(QWidget* parent = nullptr);

    void start();
    void stop();
    bool isRunning() const;
    QSize sizeHint() const override { return {60, 60}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QTimer* m_timer;
    int m_step = 0;
};
