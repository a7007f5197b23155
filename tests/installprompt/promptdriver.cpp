/*
 * Drives and inspects a modal DDialog from tests. whenDialogShown polls until a visible modal
 * DDialog is active and hands it to a callback, perform applies a textual action to it, and
 * describe reports its texts, buttons, window colour and the application's identity as JSON.
 */
#include "promptdriver.h"

#include <DDialog>
#if INSTALL_PROMPT_WITH_THEME
#include <DGuiApplicationHelper>
#endif

#include <QAbstractButton>
#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QTest>
#include <QTimer>

using Dtk::Widget::DDialog;

namespace PromptDriver {

namespace {

QString messageOf(const DDialog &dialog)
{
    // The first QLabel among the contents gives the message; with none, the message is empty.
    for (QWidget *content : dialog.contents()) {
        if (auto *label = qobject_cast<QLabel *>(content))
            return label->text();
    }
    return QString();
}

QJsonArray buttonTextsOf(const DDialog &dialog)
{
    QJsonArray texts;
    for (int index = 0; index < dialog.buttonCount(); ++index)
        texts.append(dialog.getButton(index)->text());
    return texts;
}

} // namespace

void whenDialogShown(std::function<void(DDialog &)> handle)
{
    // Parented to the application so it lives on after the caller returns; its timeouts come from
    // the event loop, which also runs while a modal dialog's own loop does.
    auto *poll = new QTimer(qApp);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, handle = std::move(handle)] {
        auto *dialog = qobject_cast<DDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        // Stopped before handle runs, so the callback fires once, even if it opens another dialog.
        poll->stop();
        poll->deleteLater();
        handle(*dialog);
    });
    poll->start();
}

bool perform(DDialog &dialog, const QString &action)
{
    const QString clickPrefix = QStringLiteral("click:");
    if (action.startsWith(clickPrefix)) {
        bool isNumber = false;
        // "click:2" yields index 2; a non-number, or no button at that index, returns false.
        const int index = action.mid(clickPrefix.size()).toInt(&isNumber);
        QAbstractButton *button = isNumber ? dialog.getButton(index) : nullptr;
        if (!button)
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    }
    if (action == QLatin1String("escape")) {
        QTest::keyClick(&dialog, Qt::Key_Escape);
        return true;
    }
    if (action == QLatin1String("close")) {
        dialog.close();
        return true;
    }
    return false;
}

QJsonObject describe(const DDialog &dialog)
{
    QJsonObject description{
        {QStringLiteral("application"), QCoreApplication::applicationName()},
        {QStringLiteral("organization"), QCoreApplication::organizationName()},
        {QStringLiteral("title"), dialog.windowTitle()},
        {QStringLiteral("message"), messageOf(dialog)},
        {QStringLiteral("buttons"), buttonTextsOf(dialog)},
        {QStringLiteral("window"), dialog.palette().color(QPalette::Window).name()},
    };
#if INSTALL_PROMPT_WITH_THEME
    using Dtk::Gui::DGuiApplicationHelper;
    // Present only when built with theme support.
    description.insert(
        QStringLiteral("dontSaveTheme"),
        DGuiApplicationHelper::testAttribute(DGuiApplicationHelper::DontSaveApplicationTheme));
#endif
    return description;
}

} // namespace PromptDriver
