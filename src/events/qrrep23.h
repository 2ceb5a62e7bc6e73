#pragma once

#include <QString>

class ReportEngine;
class ReportData;
struct ReportRequest;

// The staff list: one row per person in the staff list's order and narrowing.
class TqrRep23
{
public:
    // Lays the report out on `report`; returns the message that refuses it when there is
    // nothing to print, else an empty text.
    static QString fill(ReportEngine& report, const ReportData& data, const ReportRequest& request);
};
