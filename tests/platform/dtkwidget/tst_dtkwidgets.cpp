/*
 * Checks the dialog and palette behaviour of the DTK widget and GUI helper classes under a
 * DApplication. Data-driven slots feed rows into their matching test through QFETCH, and each
 * dialog test builds its own dialog on the stack. The palette and attribute tests change the
 * process-wide helper singleton, so they leave the values they set behind for later slots unless
 * they reset them.
 */
#include <DApplication>
#include <DDialog>
#include <DGuiApplicationHelper>

#include <QAbstractButton>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using Dtk::Gui::DGuiApplicationHelper;
using Dtk::Widget::DDialog;

class TestDtkWidgets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void buttonClickReportsIndexAndText_data();
    void buttonClickReportsIndexAndText();
    void clickClosesOnlyWhenAsked_data();
    void clickClosesOnlyWhenAsked();
    void contentAndMarginsAreKept();
    void paletteTypeSwitchesApplicationPalette();
    void attributesAreRemembered();
};

void TestDtkWidgets::buttonClickReportsIndexAndText_data()
{
    QTest::addColumn<int>("clicked");
    QTest::addColumn<QString>("text");

    // Each row pairs a button index with the text it was added with, and the test adds the buttons
    // in this same order.
    QTest::newRow("first") << 0 << QStringLiteral("Later");
    QTest::newRow("second") << 1 << QStringLiteral("Reload Now");
    QTest::newRow("third") << 2 << QStringLiteral("Delete");
}

void TestDtkWidgets::buttonClickReportsIndexAndText()
{
    QFETCH(int, clicked);
    QFETCH(QString, text);

    DDialog dialog;
    // Keeps the dialog open after the click, so the test checks only the buttonClicked signal and
    // not closing.
    dialog.setOnButtonClickedClose(false);
    // addButton is expected to return the new button's position, counting from 0.
    QCOMPARE(dialog.addButton(QStringLiteral("Later")), 0);
    QCOMPARE(dialog.addButton(QStringLiteral("Reload Now"), true, DDialog::ButtonRecommend), 1);
    QCOMPARE(dialog.addButton(QStringLiteral("Delete"), false, DDialog::ButtonWarning), 2);
    QCOMPARE(dialog.buttonType(1), DDialog::ButtonRecommend);
    QCOMPARE(dialog.buttonType(2), DDialog::ButtonWarning);

    QSignalSpy spy(&dialog, &DDialog::buttonClicked);
    dialog.show();
    QTest::mouseClick(dialog.getButton(clicked), Qt::LeftButton);

    QCOMPARE(spy.count(), 1);
    // The signal's first argument is the index and its second the button text, as the spy records
    // them.
    QCOMPARE(spy.at(0).at(0).toInt(), clicked);
    QCOMPARE(spy.at(0).at(1).toString(), text);
}

void TestDtkWidgets::clickClosesOnlyWhenAsked_data()
{
    QTest::addColumn<bool>("closeOnClick");
    QTest::newRow("closes") << true;
    QTest::newRow("stays open") << false;
}

void TestDtkWidgets::clickClosesOnlyWhenAsked()
{
    QFETCH(bool, closeOnClick);

    DDialog dialog;
    dialog.setOnButtonClickedClose(closeOnClick);
    dialog.addButton(QStringLiteral("Cancel"));
    dialog.addButton(QStringLiteral("OK"), true);
    dialog.show();
    QTest::mouseClick(dialog.getButton(1), Qt::LeftButton);

    // With closing on click, the dialog must be hidden and its result must be the index of the
    // clicked button; otherwise it stays visible.
    QCOMPARE(dialog.isVisible(), !closeOnClick);
    if (closeOnClick)
        QCOMPARE(dialog.result(), 1);
}

void TestDtkWidgets::contentAndMarginsAreKept()
{
    DDialog dialog(QStringLiteral("Title"), QStringLiteral("Message"));
    auto *label = new QLabel(QStringLiteral("content"));
    dialog.addContent(label);
    dialog.setContentLayoutContentsMargins(QMargins(24, 8, 24, 24));

    QCOMPARE(dialog.title(), QStringLiteral("Title"));
    QCOMPARE(dialog.message(), QStringLiteral("Message"));
    // The dialog's contents list holds exactly the added label, and the dialog reparents the label
    // to itself.
    QCOMPARE(dialog.contents(), QList<QWidget *>{label});
    QCOMPARE(label->parent(), &dialog);
    QCOMPARE(dialog.contentLayoutContentsMargins(), QMargins(24, 8, 24, 24));
}

void TestDtkWidgets::paletteTypeSwitchesApplicationPalette()
{
    auto *helper = DGuiApplicationHelper::instance();
    // instance() must hand back the same object on every call.
    QCOMPARE(helper, DGuiApplicationHelper::instance());
    QSignalSpy spy(helper, &DGuiApplicationHelper::paletteTypeChanged);

    helper->setPaletteType(DGuiApplicationHelper::DarkType);
    const QColor darkWindow = QApplication::palette().color(QPalette::Window);
    // Lightness ranges from 0 to 255, so 128 splits dark from light window colours.
    QVERIFY(darkWindow.lightness() < 128);
    QCOMPARE(helper->paletteType(), DGuiApplicationHelper::DarkType);

    helper->setPaletteType(DGuiApplicationHelper::LightType);
    QVERIFY(QApplication::palette().color(QPalette::Window).lightness() > 128);
    QVERIFY(QApplication::palette().color(QPalette::WindowText).lightness() < 128);

    // Setting the type it already has must not emit, so two switches give two signals.
    helper->setPaletteType(DGuiApplicationHelper::LightType);
    QCOMPARE(spy.count(), 2);
}

void TestDtkWidgets::attributesAreRemembered()
{
    // The attribute starts unset; the last step clears it again so nothing after this test sees it
    // set.
    QVERIFY(!DGuiApplicationHelper::testAttribute(DGuiApplicationHelper::DontSaveApplicationTheme));
    DGuiApplicationHelper::setAttribute(DGuiApplicationHelper::DontSaveApplicationTheme, true);
    QVERIFY(DGuiApplicationHelper::testAttribute(DGuiApplicationHelper::DontSaveApplicationTheme));
    QCOMPARE(int(DGuiApplicationHelper::DontSaveApplicationTheme), 4);
    DGuiApplicationHelper::setAttribute(DGuiApplicationHelper::DontSaveApplicationTheme, false);
    QVERIFY(!DGuiApplicationHelper::testAttribute(DGuiApplicationHelper::DontSaveApplicationTheme));
}

int main(int argc, char **argv)
{
    // The widgets need an application object before any dialog is built; qExec then runs the
    // private slots in the order they are declared.
    Dtk::Widget::DApplication app(argc, argv);
    TestDtkWidgets test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dtkwidgets.moc"
