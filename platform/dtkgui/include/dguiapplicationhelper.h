#pragma once

#include <QObject>
#include <QPalette>

namespace Dtk {
namespace Gui {

// Application-wide theme state: a palette type that switches the application palette.
class DGuiApplicationHelper : public QObject
{
    Q_OBJECT
    Q_PROPERTY(
        ColorType paletteType READ paletteType WRITE setPaletteType NOTIFY paletteTypeChanged)

public:
    enum ColorType { UnknownType = 0, LightType = 1, DarkType = 2 };
    Q_ENUM(ColorType)

    enum Attribute {
        UseInactiveColorGroup = 1,
        ColorCompositing = 2,
        ReadOnlyLimit = 3,
        DontSaveApplicationTheme = 4,
    };
    Q_ENUM(Attribute)

    static DGuiApplicationHelper *instance();
    static void setAttribute(Attribute attribute, bool enable);
    static bool testAttribute(Attribute attribute);

    ColorType paletteType() const;
    void setPaletteType(ColorType type);

    // The palette the given type stands for (UnknownType: the style's standard palette).
    static QPalette standardPalette(ColorType type);

Q_SIGNALS:
    void paletteTypeChanged(ColorType type);

private:
    explicit DGuiApplicationHelper(QObject *parent = nullptr);

    ColorType m_paletteType = UnknownType;
};

} // namespace Gui
} // namespace Dtk
