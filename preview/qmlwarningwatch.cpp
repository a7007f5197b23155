/*
 * Routes every warning of a QML engine through report(), which prints it on standard error, counts
 * it and, in strict mode, asks the running event loop to exit with kStrictExitCode.
 */
#include "qmlwarningwatch.h"

#include <QCoreApplication>
#include <QQmlEngine>

#include <cstdio>

QmlWarningWatch::QmlWarningWatch(QQmlEngine *engine, bool strict, QObject *parent)
    : QObject(parent)
    , m_strict(strict)
{
    // Turned off so the engine does not print each warning itself as well as through onWarnings.
    engine->setOutputWarningsToStandardError(false);
    connect(engine, &QQmlEngine::warnings, this, &QmlWarningWatch::onWarnings);
}

void QmlWarningWatch::report(const QString &text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
    std::fflush(stderr);
    ++m_count;
    if (m_strict)
        QCoreApplication::exit(kStrictExitCode);
}

int QmlWarningWatch::count() const
{
    return m_count;
}

void QmlWarningWatch::onWarnings(const QList<QQmlError> &warnings)
{
    for (const QQmlError &warning : warnings)
        report(warning.toString());
}
