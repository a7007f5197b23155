// The main() of every Qt Quick Test built with dock_add_quick_test().
#include <previewhost.h>

#include <QQmlEngine>
#include <QtQuickTest>

// The test tools clear the dock's search paths; each test names its own.
class QuickTestSetup : public QObject
{
    Q_OBJECT

public:
    QuickTestSetup()
    {
        qputenv("DDE_SHELL_PLUGIN_PATH", DOCK_QUICK_TEST_PLUGIN_PATH);
        qputenv("DDE_SHELL_PACKAGE_PATH", DOCK_QUICK_TEST_PACKAGE_PATH);
    }

public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine *engine) { PreviewHost::exposeTo(engine); }
};

// QUICK_TEST_MAIN_WITH_SETUP, with the test's own name in its output.
int main(int argc, char **argv)
{
    QTEST_SET_MAIN_SOURCE_PATH
    QuickTestSetup setup;
    return quick_test_main_with_setup(argc, argv, DOCK_QUICK_TEST_NAME, QUICK_TEST_SOURCE_DIR,
                                      &setup);
}

#include "quicktestmain.moc"
