/*
 * Builds the dialog as one vertical layout: a header row with icon and title, a word-wrapped
 * message, a stretching content area and a button row. The title, message and icon labels stay
 * hidden until they are given non-empty values. Buttons are numbered in the order they are added.
 * A click emits buttonClicked with that number and, unless closing on click is turned off, ends
 * the dialog with the number as its result.
 */
#include "ddialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Dtk {
namespace Widget {

DDialog::DDialog(QWidget *parent)
    : QDialog(parent)
{
    auto *top = new QVBoxLayout(this);

    auto *header = new QHBoxLayout;
    m_iconLabel = new QLabel(this);
    m_iconLabel->hide();
    m_titleLabel = new QLabel(this);
    // Plain text, so markup in a title is shown literally.
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->hide();
    header->addWidget(m_iconLabel);
    header->addWidget(m_titleLabel, 1);
    top->addLayout(header);

    m_messageLabel = new QLabel(this);
    m_messageLabel->setWordWrap(true);
    m_messageLabel->hide();
    top->addWidget(m_messageLabel);

    m_contentLayout = new QVBoxLayout;
    // Stretch 1 gives the content area any extra height, which keeps the buttons at the bottom.
    top->addLayout(m_contentLayout, 1);

    m_buttonLayout = new QHBoxLayout;
    top->addLayout(m_buttonLayout);
}

DDialog::DDialog(const QString &title, const QString &message, QWidget *parent)
    : DDialog(parent)
{
    setTitle(title);
    setMessage(message);
}

DDialog::~DDialog() = default;

QString DDialog::title() const
{
    return m_titleLabel->text();
}

void DDialog::setTitle(const QString &title)
{
    m_titleLabel->setText(title);
    m_titleLabel->setVisible(!title.isEmpty());
}

QString DDialog::message() const
{
    return m_messageLabel->text();
}

void DDialog::setMessage(const QString &message)
{
    m_messageLabel->setText(message);
    m_messageLabel->setVisible(!message.isEmpty());
}

void DDialog::setIcon(const QIcon &icon)
{
    m_iconLabel->setPixmap(icon.pixmap(32, 32));
    m_iconLabel->setVisible(!icon.isNull());
}

int DDialog::addButton(const QString &text, bool isDefault, ButtonType type)
{
    const int index = m_buttons.size();
    auto *button = new QPushButton(text, this);
    // Auto-default is off, so only a button added with isDefault set acts as the default.
    button->setAutoDefault(false);
    button->setDefault(isDefault);
    button->setProperty("buttonType", int(type));
    m_buttonLayout->addWidget(button);
    m_buttons.append(button);
    m_buttonTypes.append(type);
    // The index is looked up when the button is clicked rather than captured here. It matches the
    // returned index because buttons are only ever appended.
    connect(button, &QPushButton::clicked, this,
            [this, button] { onButtonPressed(m_buttons.indexOf(button)); });
    return index;
}

int DDialog::buttonCount() const
{
    return m_buttons.size();
}

QAbstractButton *DDialog::getButton(int index) const
{
    // An out-of-range index gives nullptr, as QList::value does for pointers.
    return m_buttons.value(index);
}

DDialog::ButtonType DDialog::buttonType(int index) const
{
    return m_buttonTypes.value(index, ButtonNormal);
}

void DDialog::addContent(QWidget *widget, Qt::Alignment alignment)
{
    // The dialog becomes the widget's parent, so the widget is deleted with the dialog.
    widget->setParent(this);
    m_contentLayout->addWidget(widget, 0, alignment);
    m_contents.append(widget);
}

QList<QWidget *> DDialog::contents() const
{
    return m_contents;
}

void DDialog::setContentLayoutContentsMargins(const QMargins &margins)
{
    m_contentLayout->setContentsMargins(margins);
}

QMargins DDialog::contentLayoutContentsMargins() const
{
    return m_contentLayout->contentsMargins();
}

bool DDialog::onButtonClickedClose() const
{
    return m_closeOnClick;
}

void DDialog::setOnButtonClickedClose(bool close)
{
    m_closeOnClick = close;
}

void DDialog::onButtonPressed(int index)
{
    // indexOf gives -1 for a button not in the list, and such clicks are ignored.
    if (index < 0)
        return;
    Q_EMIT buttonClicked(index, m_buttons.at(index)->text());
    if (m_closeOnClick)
        done(index);
}

} // namespace Widget
} // namespace Dtk
