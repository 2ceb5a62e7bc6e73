#include <QApplication>
#include <QLocale>
#include <gtest/gtest.h>

// Every test program runs inside a QApplication (offscreen under CTest) so that widgets,
// event loops and timers behave as in the console.
int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
