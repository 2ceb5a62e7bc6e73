#pragma once

#include <QObject>
#include <memory>

class QWidget;
class AppContext;
class IFrameHost;
class ReportEngine;

// "Список пользователей...": the operator list report in the preview (administrator only). The
// report lives with the main window, as long as the preview may show it.
class OperatorListPrint : public QObject
{
    Q_OBJECT
public:
    explicit OperatorListPrint(QWidget* window);
    ~OperatorListPrint() override;

    static void run(AppContext& context, IFrameHost& host, QWidget* window);

private:
    std::unique_ptr<ReportEngine> m_report;
};
