#pragma once

#include <QList>
#include <QObject>
#include <QQmlError>

class QQmlEngine;

// Prints every warning and error of a QML engine (binding loops, ReferenceError, TypeError,
// failed imports) on standard error. When strict, the first one ends the event loop with
// exit code 3, and count() tells a caller outside the loop.
class QmlWarningWatch : public QObject
{
    Q_OBJECT

public:
    static constexpr int kStrictExitCode = 3;

    QmlWarningWatch(QQmlEngine *engine, bool strict, QObject *parent = nullptr);

    // Prints errors that did not come through the engine (a component that failed to load).
    void report(const QString &text);
    int count() const;

private:
    void onWarnings(const QList<QQmlError> &warnings);

    bool m_strict;
    int m_count = 0;
};
