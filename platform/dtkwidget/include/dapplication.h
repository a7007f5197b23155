/*
 * Declares DApplication, a QApplication subclass taking the same argc and argv.
 */
#pragma once

#include <QApplication>

namespace Dtk {
namespace Widget {

class DApplication : public QApplication
{
    Q_OBJECT

public:
    DApplication(int &argc, char **argv);
    ~DApplication() override;
};

} // namespace Widget
} // namespace Dtk
