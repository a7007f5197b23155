#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

namespace Dtk {
namespace Core {
class DConfig;
} // namespace Core
} // namespace Dtk

// The monitor applet's settings: a cache of every key, mirrored into DConfig when it can be
// opened. Numeric keys are clamped on write; every change is reported through configChanged.
class ConfigManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int CurrentConfigVersion = 2;

    explicit ConfigManager(QObject *parent = nullptr);

    Q_INVOKABLE void setValue(const QString &key, const QVariant &value);
    Q_INVOKABLE QVariant value(const QString &key, const QVariant &defaultValue = QVariant()) const;
    // Back to the built-in defaults; the system monitor command and the version are kept.
    void resetAll();

    // The built-in default of a key, or an invalid variant for a key the store does not know.
    static QVariant defaultValue(const QString &key);

Q_SIGNALS:
    void configChanged(const QString &key, const QVariant &value);
    void settingsReset();

private:
    bool isBacked() const;
    void loadFromConfig();
    void fillMissingDefaults();
    void migrateIfOutdated();
    void onOutsideChange(const QString &key);

    Dtk::Core::DConfig *m_config = nullptr;
    QMap<QString, QVariant> m_cache;
};
