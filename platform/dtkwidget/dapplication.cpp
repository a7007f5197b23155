/*
 * Defines DApplication's constructor and destructor, neither adding behaviour to QApplication.
 */
#include "dapplication.h"

namespace Dtk {
namespace Widget {

DApplication::DApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{}

DApplication::~DApplication() = default;

} // namespace Widget
} // namespace Dtk
