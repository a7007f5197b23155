#pragma once

#include "rootprefix.h"

#include <QObject>

// Memory load and sizes from /proc/meminfo, refreshed by update().
class MemoryMonitor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double usage READ usage NOTIFY usageChanged FINAL)
    Q_PROPERTY(double total READ total NOTIFY totalChanged FINAL)
    Q_PROPERTY(double available READ available NOTIFY availableChanged FINAL)

public:
    explicit MemoryMonitor(QObject *parent = nullptr);

    // Reads /proc under another root (a fixture tree) instead of "/".
    void setRootPrefix(const QString &root);

    double usage() const;
    double total() const;
    double available() const;

    void update();

signals:
    void usageChanged();
    void totalChanged();
    void availableChanged();

private:
    double m_usage = 0.0;
    double m_total = 0.0;
    double m_available = 0.0;

    RootPrefix m_root;
};
