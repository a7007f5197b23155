/*
 * Declares the QML PanelToolTip with a text property, toolTipX and toolTipY offsets, and an open()
 * that builds the themed label first.
 */
#pragma once

#include "paneloverlay.h"

// `PanelToolTip`: shows text in the dock's tooltip window, drawn in the dock's theme.
class PanelToolTip : public PanelOverlay
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(qreal toolTipX READ toolTipX WRITE setToolTipX NOTIFY toolTipXChanged)
    Q_PROPERTY(qreal toolTipY READ toolTipY WRITE setToolTipY NOTIFY toolTipYChanged)

public:
    explicit PanelToolTip(QQuickItem *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    qreal toolTipX() const;
    void setToolTipX(qreal x);
    qreal toolTipY() const;
    void setToolTipY(qreal y);

    // Returns without opening when the label cannot be created.
    Q_INVOKABLE void open() override;

Q_SIGNALS:
    void textChanged();
    void toolTipXChanged();
    void toolTipYChanged();

private:
    bool ensureLabel();
    void updateLabel();

    QString m_text;
    // Built lazily by ensureLabel(); null until an open() has created it.
    QPointer<QQuickItem> m_label;
};
