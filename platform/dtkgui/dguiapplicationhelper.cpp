/*
 * Keeps application-wide theme state: attribute flags shared by the whole process, and a palette
 * type held by the one helper that instance() hands out. Changing the type installs the matching
 * palette, built from a fixed light/dark colour table, and emits paletteTypeChanged.
 */
#include "dguiapplicationhelper.h"

#include <QGuiApplication>
#include <QPointer>

namespace Dtk {
namespace Gui {

namespace {

// A function-local static, so the flags exist before any helper does and the static setAttribute
// and testAttribute can use them without an instance.
int &attributeBits()
{
    static int bits = 0;
    return bits;
}

struct PaletteColors
{
    QPalette::ColorRole role;
    QRgb light;
    QRgb dark;
};

// Each row gives one role its light and dark colour; roles not listed keep the values of a
// default-constructed QPalette.
const PaletteColors paletteColors[] = {
    {QPalette::Window, 0xf8f8f8, 0x252525},
    {QPalette::WindowText, 0x414d68, 0xc0c6d4},
    {QPalette::Base, 0xffffff, 0x181818},
    {QPalette::AlternateBase, 0xeeeeee, 0x2a2a2a},
    {QPalette::Text, 0x414d68, 0xc0c6d4},
    {QPalette::Button, 0xe5e5e5, 0x3c3c3c},
    {QPalette::ButtonText, 0x414d68, 0xc0c6d4},
    {QPalette::Highlight, 0x0081ff, 0x0081ff},
    {QPalette::HighlightedText, 0xffffff, 0xffffff},
};

QPalette themedPalette(bool dark)
{
    QPalette palette;
    for (const PaletteColors &colors : paletteColors)
        palette.setColor(colors.role, QColor(dark ? colors.dark : colors.light));
    return palette;
}

} // namespace

DGuiApplicationHelper::DGuiApplicationHelper(QObject *parent)
    : QObject(parent)
{}

DGuiApplicationHelper *DGuiApplicationHelper::instance()
{
    // One per application, owned by it: a later application gets a fresh helper.
    static QPointer<DGuiApplicationHelper> helper;
    if (!helper)
        helper = new DGuiApplicationHelper(qGuiApp);
    return helper;
}

void DGuiApplicationHelper::setAttribute(Attribute attribute, bool enable)
{
    // Each attribute value is a bit position: ReadOnlyLimit (3) toggles 1 << 3 = 8. Bit 0 is never
    // touched because the values start at 1.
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
    // Returning early means setting the same type again neither re-applies the palette nor emits
    // the signal.
    if (m_paletteType == type)
        return;
    m_paletteType = type;
    // Without an application object the type is still stored and the signal is still sent.
    if (qGuiApp)
        QGuiApplication::setPalette(standardPalette(type));
    Q_EMIT paletteTypeChanged(type);
}

QPalette DGuiApplicationHelper::standardPalette(ColorType type)
{
    switch (type) {
    case LightType:
        return themedPalette(false);
    case DarkType:
        return themedPalette(true);
    case UnknownType:
        break;
    }
    // Reached for UnknownType and for any value outside the enum.
    return QPalette();
}

} // namespace Gui
} // namespace Dtk
