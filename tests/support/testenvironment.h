#pragma once

#include <QString>

namespace TestEnvironment {

// True when the test runs under tests/tools/run-test.sh, on a session bus of its own.
bool onPrivateBus();

// Path of a file in the source tree ("tests/tools/...", "gaugelet/package/...").
QString sourcePath(const QString &relative);

// Path of a file in the build tree.
QString binaryPath(const QString &relative);

} // namespace TestEnvironment

// Skips the D-Bus test function unless it runs on its own private bus; never the user's.
#define REQUIRE_PRIVATE_BUS()                                                                      \
    do {                                                                                           \
        if (!TestEnvironment::onPrivateBus())                                                      \
            QSKIP("needs the private session bus of tests/tools/run-test.sh");                     \
    } while (false)
