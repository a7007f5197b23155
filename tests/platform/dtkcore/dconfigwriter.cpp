// Another process for the tests: writes or resets one key through its own DConfig, then exits.
// Usage: dconfigwriter <appId> <name> <key> [<JSON value>]   (no value: reset the key)

#include <DConfig>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4 || args.size() > 5)
        return 2;
    QScopedPointer<Dtk::Core::DConfig> config(Dtk::Core::DConfig::create(args.at(1), args.at(2)));
    if (!config->isValid())
        return 1;
    const QString key = args.at(3);
    if (args.size() == 4) {
        config->reset(key);
        return 0;
    }
    const QJsonDocument wrapped =
        QJsonDocument::fromJson(QByteArray("[") + args.at(4).toUtf8() + QByteArray("]"));
    if (!wrapped.isArray())
        return 2;
    const QVariant value = wrapped.array().at(0).toVariant();
    config->setValue(key, value);
    return config->value(key) == value ? 0 : 1;
}
