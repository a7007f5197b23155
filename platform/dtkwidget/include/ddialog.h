/*
 * Declares DDialog. Its buttons are addressed by the index that addButton returns, and
 * buttonClicked and the dialog's result carry that same index.
 */
#pragma once

#include <QDialog>
#include <QList>
#include <QMargins>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace Dtk {
namespace Widget {

// A dialog with a title, an icon area, a content area and a row of buttons.
class DDialog : public QDialog
{
    Q_OBJECT

public:
    // The type is stored for each button and read back through buttonType(). The dialog also sets
    // it on the button as the "buttonType" property.
    enum ButtonType { ButtonNormal = 0, ButtonWarning = 1, ButtonRecommend = 2 };
    Q_ENUM(ButtonType)

    explicit DDialog(QWidget *parent = nullptr);
    DDialog(const QString &title, const QString &message, QWidget *parent = nullptr);
    ~DDialog() override;

    QString title() const;
    void setTitle(const QString &title);
    QString message() const;
    void setMessage(const QString &message);
    void setIcon(const QIcon &icon);

    int addButton(const QString &text, bool isDefault = false, ButtonType type = ButtonNormal);
    int buttonCount() const;
    QAbstractButton *getButton(int index) const;
    ButtonType buttonType(int index) const;

    void addContent(QWidget *widget, Qt::Alignment alignment = {});
    QList<QWidget *> contents() const;
    void setContentLayoutContentsMargins(const QMargins &margins);
    QMargins contentLayoutContentsMargins() const;

    bool onButtonClickedClose() const;
    void setOnButtonClickedClose(bool close);

Q_SIGNALS:
    void buttonClicked(int index, const QString &text);

private:
    void onButtonPressed(int index);

    QLabel *m_iconLabel = nullptr;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_messageLabel = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    QHBoxLayout *m_buttonLayout = nullptr;
    // m_buttons and m_buttonTypes are appended together, so the same index names a button and its
    // type.
    QList<QAbstractButton *> m_buttons;
    QList<ButtonType> m_buttonTypes;
    QList<QWidget *> m_contents;
    // True by default, so any button click closes the dialog.
    bool m_closeOnClick = true;
};

} // namespace Widget
} // namespace Dtk
