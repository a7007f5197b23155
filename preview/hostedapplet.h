#pragma once

#include <applet.h>

#include <QObject>
#include <QPointer>
#include <QTranslator>

class QQmlContext;
class QQmlEngine;
class QQuickItem;

// One applet as the host runs it: the native applet, its package's translations, the QML
// context that binds it as the attached `Applet`, and the item created from its main.qml.
// Teardown runs in reverse: the item goes before the applet it refers to.
class HostedApplet : public QObject
{
    Q_OBJECT

public:
    explicit HostedApplet(QObject *parent = nullptr);
    ~HostedApplet() override;

    // Loads the plugin through AppletLoader, then creates the package's QML as a child of
    // parentItem. False with errorString() set when any step fails.
    bool load(const QString &pluginId, QQmlEngine *engine, QQuickItem *parentItem);
    QString errorString() const;
    // True when the plugin loaded and its QML failed (a failed import, a missing type).
    bool failedInQml() const;

    QString pluginId() const;
    ds::DApplet *applet() const;
    QQuickItem *item() const;

private:
    bool createApplet(const QString &pluginId);
    void loadTranslations();
    bool createItem(QQmlEngine *engine, QQuickItem *parentItem);
    bool fail(const QString &reason);
    bool failInQml(const QString &reason);

    QString m_pluginId;
    QString m_error;
    QPointer<ds::DApplet> m_applet;
    QPointer<QQmlContext> m_context;
    QPointer<QQuickItem> m_item;
    QTranslator m_translator;
    bool m_translatorInstalled = false;
    bool m_failedInQml = false;
};
