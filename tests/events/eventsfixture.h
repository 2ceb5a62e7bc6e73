#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QTime>
#include <QVariantList>
#include <gtest/gtest.h>

#include "support/scriptedmessageservice.h"
#include "support/temphome.h"

// A fresh home and database on the engine under test, with helpers writing journal rows and
// what they refer to directly.
class EventsTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    int depart(const QString& name);
    // A person with one pass (number, series 1); the pass's CARD_ID comes in *card.
    int person(const QString& last, const QString& first, int depart, int cardNo, int* card);
    int device(const QString& name);
    // An event; card, staff and code 0 mean none. EV_CODE is the GLOBAL of an EVE_LIST item
    // (102 "Вход по пропуску", 103 "Выход по пропуску").
    int event(const QDate& date, const QTime& time, int device, int card = 0, int staff = 0,
              int code = 102, int ncard = 0);
    QVariant scalar(const QString& sql, const QVariantList& params = {});

    TempHome m_home;
    ScriptedMessageService m_msg;
    QSqlDatabase m_db;
    int m_nextId = 1000;
};
