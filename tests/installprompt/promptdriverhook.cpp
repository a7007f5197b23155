// Linked only into the test build of the prompt program: once the dialog shows, prints what it
// shows as one JSON line and performs the action named by PROMPT_DRIVER_ACTION.
#include "promptdriver.h"

#include <DDialog>

#include <QCoreApplication>
#include <QJsonDocument>

#include <cstdio>

namespace {

constexpr int UnknownActionResult = 99;

void printLine(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void driveDialogFromEnvironment()
{
    const QString action = qEnvironmentVariable("PROMPT_DRIVER_ACTION");
    if (action.isEmpty())
        return;
    PromptDriver::whenDialogShown([action](Dtk::Widget::DDialog &dialog) {
        printLine(QJsonDocument(PromptDriver::describe(dialog)).toJson(QJsonDocument::Compact));
        if (!PromptDriver::perform(dialog, action))
            dialog.done(UnknownActionResult);
    });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(driveDialogFromEnvironment)
