/*
 * Prints, once at start() and then every kPeriodMs, one compact JSON line per hosted applet that
 * has an applet object; propertiesOf builds each line from the applet's readable, scriptable,
 * non-object properties, and stdout is flushed after each round so a reader gets whole lines.
 */
#include "statusprinter.h"

#include "hostedapplet.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaProperty>
#include <QUrl>

#include <cstdio>

namespace {

constexpr int kPeriodMs = 1000;

bool isObjectValued(const QMetaType &type)
{
    return type.flags().testFlag(QMetaType::PointerToQObject) ||
           type.flags().testFlag(QMetaType::PointerToGadget);
}

// Qt turns many types into JSON by itself; colours and URLs it would drop are written as
// strings.
QJsonValue jsonValue(const QVariant &value)
{
    // A colour becomes #AARRGGBB text; opaque red, for example, is written as "#ffff0000".
    if (value.metaType() == QMetaType::fromType<QColor>())
        return value.value<QColor>().name(QColor::HexArgb);
    if (value.metaType() == QMetaType::fromType<QUrl>())
        return value.toUrl().toString();
    const QJsonValue json = QJsonValue::fromVariant(value);
    // fromVariant gave null for a non-null value it could not map; its string form is used when
    // one exists, otherwise the null stays.
    if (json.isNull() && !value.isNull() && value.canConvert<QString>())
        return value.toString();
    return json;
}

} // namespace

StatusPrinter::StatusPrinter(QList<HostedApplet *> applets, QObject *parent)
    : QObject(parent)
    , m_applets(std::move(applets))
{
    m_timer.setInterval(kPeriodMs);
    connect(&m_timer, &QTimer::timeout, this, &StatusPrinter::printAll);
}

void StatusPrinter::start()
{
    printAll();
    m_timer.start();
}

QJsonObject StatusPrinter::propertiesOf(const QObject *object)
{
    QJsonObject properties;
    const QMetaObject *meta = object->metaObject();
    // The loop starts at 0, so inherited properties such as QObject's objectName are printed too.
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (!property.isReadable() || !property.isScriptable() ||
            isObjectValued(property.metaType()))
            continue;
        properties.insert(QLatin1String(property.name()), jsonValue(property.read(object)));
    }
    return properties;
}

void StatusPrinter::printAll() const
{
    for (const HostedApplet *hosted : m_applets) {
        // A hosted applet without an applet object prints no line in this round.
        if (!hosted->applet())
            continue;
        const QJsonObject line{{QStringLiteral("applet"), hosted->pluginId()},
                               {QStringLiteral("properties"), propertiesOf(hosted->applet())}};
        std::fputs(QJsonDocument(line).toJson(QJsonDocument::Compact).append('\n').constData(),
                   stdout);
    }
    std::fflush(stdout);
}
