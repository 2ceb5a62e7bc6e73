#pragma once

#include <QList>
#include <QString>

// The controllers of a simulated installation and how fast it works.
struct SimControllerConfig
{
    int number = 0;
    int model = 1; // 1 lock, 2..5 passage devices
    int capacity = 1000;
};

struct SimConfig
{
    QList<SimControllerConfig> controllers;
    int delayMs = 200; // how long a command runs
    int journalCapacity = 4000;

    // A small installation of different models, used when no configuration is given.
    static SimConfig demo();
    // [Driver] Delay, JournalCapacity; one [ControllerN] section per controller with Number,
    // Model, Capacity. false with a reason when the file is missing or wrong.
    static bool load(const QString& path, SimConfig& config, QString* error);
};
