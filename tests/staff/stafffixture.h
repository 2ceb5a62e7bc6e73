#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <gtest/gtest.h>

#include "support/scriptedmessageservice.h"
#include "support/temphome.h"

class TDMF;

// A fresh home and database on the engine under test, with helpers that write the register's
// rows directly.
class StaffTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A department or position (list code DEPART / OCUPATES) by name; its GLOBAL.
    int listItem(const QString& code, const QString& name);
    // A person saved through the repository; his STAFF_ID.
    int person(const QString& last, const QString& first = {}, const QString& patronymic = {});
    // A controller row of the given number (a lock model), through the synchronisation module.
    int device(TDMF& dmf, int code, const QString& name);
    QVariant scalar(const QString& sql, const QVariantList& params = {});
    int count(const QString& sql, const QVariantList& params = {});

    TempHome m_home;
    ScriptedMessageService m_msg;
    QSqlDatabase m_db;
    int m_depart = 0, m_ocupate = 0, m_chem = 0;
};
