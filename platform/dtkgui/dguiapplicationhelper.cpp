#include "dguiapplicationhelper.h"

#include <QGuiApplication>

namespace Dtk {
namespace Gui {

namespace {

int &attributeBits()
{
    static int bits = 0;
    return bits;
}

QPalette lightPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(0xf8, 0xf8, 0xf8));
    p.setColor(QPalette::WindowText, QColor(0x41, 0x4d, 0x68));
    p.setColor(QPalette::Base, QColor(0xff, 0xff, 0xff));
    p.setColor(QPalette::AlternateBase, QColor(0xee, 0xee, 0xee));
    p.setColor(QPalette::Text, QColor(0x41, 0x4d, 0x68));
    p.setColor(QPalette::Button, QColor(0xe5, 0xe5, 0xe5));
    p.setColor(QPalette::ButtonText, QColor(0x41, 0x4d, 0x68));
    p.setColor(QPalette::Highlight, QColor(0x00, 0x81, 0xff));
    p.setColor(QPalette::HighlightedText, QColor(0xff, 0xff, 0xff));
    return p;
}

QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x25, 0x25, 0x25));
    p.setColor(QPalette::WindowText, QColor(0xc0, 0xc6, 0xd4));
    p.setColor(QPalette::Base, QColor(0x18, 0x18, 0x18));
    p.setColor(QPalette::AlternateBase, QColor(0x2a, 0x2a, 0x2a));
    p.setColor(QPalette::Text, QColor(0xc0, 0xc6, 0xd4));
    p.setColor(QPalette::Button, QColor(0x3c, 0x3c, 0x3c));
    p.setColor(QPalette::ButtonText, QColor(0xc0, 0xc6, 0xd4));
    p.setColor(QPalette::Highlight, QColor(0x00, 0x81, 0xff));
    p.setColor(QPalette::HighlightedText, QColor(0xff, 0xff, 0xff));
    return p;
}

} // namespace

DGuiApplicationHelper::DGuiApplicationHelper(QObject *parent)
    : QObject(parent)
{}

DGuiApplicationHelper *DGuiApplicationHelper::instance()
{
    // Lives as long as the application; without one, as long as the process.
    static DGuiApplicationHelper *helper = new DGuiApplicationHelper(qGuiApp);
    return helper;
}

void DGuiApplicationHelper::setAttribute(Attribute attribute, bool enable)
{
    if (enable)
        attributeBits() |= (1 << attribute);
    else
        attributeBits() &= ~(1 << attribute);
}

bool DGuiApplicationHelper::testAttribute(Attribute attribute)
{
    return attributeBits() & (1 << attribute);
}

DGuiApplicationHelper::ColorType DGuiApplicationHelper::paletteType() const
{
    return m_paletteType;
}

void DGuiApplicationHelper::setPaletteType(ColorType type)
{
    if (m_paletteType == type)
        return;
    m_paletteType = type;
    if (qGuiApp)
        QGuiApplication::setPalette(standardPalette(type));
    Q_EMIT paletteTypeChanged(type);
}

QPalette DGuiApplicationHelper::standardPalette(ColorType type)
{
    switch (type) {
    case LightType:
        return lightPalette();
    case DarkType:
        return darkPalette();
    case UnknownType:
        break;
    }
    return QPalette();
}

} // namespace Gui
} // namespace Dtk
