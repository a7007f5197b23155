/*
 * PanelOverlay on the dock's ToolTip window that draws its text in a label built from inline QML
 * on the first open(). open() creates the label through ensureLabel(), refreshes it with
 * updateLabel() and then opens the overlay. The label's implicit size becomes the tooltip's, and
 * the overlay sizes the window from it.
 */
#include "paneltooltip.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlInfo>

namespace {

// Pads the text by 16 px across and 8 px down, rounded up to whole px; text 57.3 px wide gives an
// implicitWidth of 58 + 16 = 74.
const QByteArray kLabelQml = QByteArrayLiteral(R"(
import QtQuick
Rectangle {
    property alias text: label.text
    property alias textColor: label.color
    implicitWidth: Math.ceil(label.implicitWidth) + 16
    implicitHeight: Math.ceil(label.implicitHeight) + 8
    Text {
        id: label
        anchors.centerIn: parent
    }
}
)");

} // namespace

PanelToolTip::PanelToolTip(QQuickItem *parent)
    : PanelOverlay(DockPanel::ToolTip, parent)
{}

QString PanelToolTip::text() const
{
    return m_text;
}

void PanelToolTip::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    // Before the first open there is no label yet, so updateLabel() does nothing and open()
    // applies the text later.
    updateLabel();
    Q_EMIT textChanged();
}

qreal PanelToolTip::toolTipX() const
{
    return offsetX();
}

void PanelToolTip::setToolTipX(qreal x)
{
    if (setOffsetX(x))
        Q_EMIT toolTipXChanged();
}

qreal PanelToolTip::toolTipY() const
{
    return offsetY();
}

void PanelToolTip::setToolTipY(qreal y)
{
    if (setOffsetY(y))
        Q_EMIT toolTipYChanged();
}

void PanelToolTip::open()
{
    if (!ensureLabel())
        return;
    updateLabel();
    PanelOverlay::open();
}

bool PanelToolTip::ensureLabel()
{
    if (m_label)
        return true;
    QQmlEngine *engine = qmlEngine(this);
    if (!engine) {
        qmlWarning(this) << "cannot open: created outside a QML engine";
        return false;
    }
    QQmlComponent component(engine);
    component.setData(kLabelQml, QUrl());
    // Built in this item's own context; on failure m_label stays null, so the next open() tries
    // again.
    m_label = qobject_cast<QQuickItem *>(component.create(qmlContext(this)));
    if (!m_label) {
        qmlWarning(this) << component.errorString();
        return false;
    }
    // The QObject parent ties the label's lifetime to the tooltip, and the item parent puts it in
    // the tooltip's visual tree.
    m_label->setParent(this);
    m_label->setParentItem(this);
    connect(m_label, &QQuickItem::implicitWidthChanged, this,
            [this] { setImplicitWidth(m_label->implicitWidth()); });
    connect(m_label, &QQuickItem::implicitHeightChanged, this,
            [this] { setImplicitHeight(m_label->implicitHeight()); });
    // The theme hookup is made only if a panel is found when the label is first created.
    if (DockPanel *dock = panel())
        connect(dock, &DockPanel::colorThemeChanged, this, &PanelToolTip::updateLabel);
    return true;
}

void PanelToolTip::updateLabel()
{
    if (!m_label)
        return;
    m_label->setProperty("text", m_text);
    if (DockPanel *dock = panel()) {
        // color is the Rectangle's own property, and textColor is its alias for the Text's colour.
        m_label->setProperty("color", dock->backgroundColor());
        m_label->setProperty("textColor", dock->textColor());
    }
    // windowSize() uses this implicit size whenever the tooltip has no explicit size.
    setImplicitSize(m_label->implicitWidth(), m_label->implicitHeight());
    m_label->setSize(QSizeF(m_label->implicitWidth(), m_label->implicitHeight()));
}
