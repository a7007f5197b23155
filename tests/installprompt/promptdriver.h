#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>

namespace Dtk {
namespace Widget {
class DDialog;
} // namespace Widget
} // namespace Dtk

// Plays the user of the prompt's dialog, in the test process and in the test build of the
// program alike.
namespace PromptDriver {

// Calls `handle` once a dialog runs modally; the check repeats from the dialog's own event loop.
void whenDialogShown(std::function<void(Dtk::Widget::DDialog &)> handle);

// "click:<index>" clicks that button, "escape" presses Escape, "close" closes the window.
// False for an action it does not know.
bool perform(Dtk::Widget::DDialog &dialog, const QString &action);

// What the user sees: application, organisation, title, message, button labels, the window
// colour and, in the media build, whether the theme is kept from being saved.
QJsonObject describe(const Dtk::Widget::DDialog &dialog);

} // namespace PromptDriver
