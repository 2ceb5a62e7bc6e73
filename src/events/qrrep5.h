#pragma once

#include <QString>

class ReportEngine;
class ReportData;
struct ReportRequest;

// A person's events of the period by date.
class TqrRep5
{
public:
    // Lays the report out on `report`; returns the message that refuses it when there is
    // nothing to print, else an empty text.
    static QString fill(ReportEngine& report, const ReportData& data, const ReportRequest& request);
};
