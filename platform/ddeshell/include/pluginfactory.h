#pragma once

#include "dsglobal.h"

#include <QObject>

#include <functional>

DS_BEGIN_NAMESPACE

class DApplet;

// The plugin's entry object: the host recognises it by its interface id and creates the applet
// through the creator function registered by the plugin.
class DS_SHARE DAppletFactory : public QObject
{
    Q_OBJECT

public:
    using Creator = std::function<DApplet *(QObject *)>;

    explicit DAppletFactory(QObject *parent = nullptr);
    ~DAppletFactory() override;

    virtual DApplet *create(QObject *parent = nullptr);

    void registerInstance(Creator creator);

    template <class T>
    static DApplet *registerApplet(QObject *parent)
    {
        return new T(parent);
    }

private:
    Creator m_creator;
};

DS_END_NAMESPACE

#define DAppletFactory_iid "org.deepin.ds.applet-factory"
Q_DECLARE_INTERFACE(DS_NAMESPACE::DAppletFactory, DAppletFactory_iid)
