/*
 * Runs the gaugelet components' QML tests under Qt Quick Test.
 */
#include <QtQuickTest>

QUICK_TEST_MAIN(tst_gaugeletcomponents)
