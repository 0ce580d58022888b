/*
 * Checks that TLeanStyle, built from the name of the current style and reaching that style through
 * baseStyle(), changes nothing a user sees: its toolbar extension icons paint the same pixels as
 * the base style's, a narrow menu bar and a non-animated main window grab to identical images, and
 * the application palette stays the same. The one difference it must make is in the widget
 * animation duration hint, which is zero only for the central widget of a QMainWindow with
 * animation turned off, so such a window makes no QPropertyAnimation objects.
 */
#include "tarnlink/app/LeanStyle.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPropertyAnimation>
#include <QStyleFactory>

#include <gtest/gtest.h>

namespace {

// Paints into a transparent 96x96 image at the given pixel ratio, so the comparison covers how the
// icon is placed and scaled inside the rectangle, not just its pixmaps.
QImage Painted(const QIcon& icon, const QRect& rect, Qt::Alignment alignment, QIcon::Mode mode,
               QIcon::State state, qreal ratio)
{
    QImage image(96, 96, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    icon.paint(&painter, rect, alignment, mode, state);
    return image;
}

// The application's style is the lazy one while it lives; the plain one comes back after.
class AppStyleSwap
{
public:
    // QApplication takes ownership of each style given to setStyle and deletes the one it
    // replaces, so neither style is freed here.
    AppStyleSwap() : name_(QApplication::style()->name()) { QApplication::setStyle(new TLeanStyle(name_)); }
    ~AppStyleSwap() { QApplication::setStyle(QStyleFactory::create(name_)); }

private:
    QString name_;
};

// A main window not animated, with a menu bar and a central widget; the animations it made.
QImage MainWindow(int& animations)
{
    QMainWindow window;
    window.setAnimated(false);
    window.menuBar()->addMenu("&File")->addAction("Item");
    window.setCentralWidget(new QLabel("Central"));
    window.resize(200, 120);
    window.show();
    QApplication::processEvents();
    // Shown at one size, then resized, so the layout runs again after the window appears; any
    // animation made by that relayout stays as a child to be counted.
    window.resize(240, 150);
    QApplication::processEvents();
    animations = static_cast<int>(window.findChildren<QPropertyAnimation*>().size());
    return window.grab().toImage();
}

QImage NarrowMenuBar()
{
    QMenuBar bar;
    for (const char* title : {"&File", "&Edit", "&Display", "&Connection"})
        bar.addMenu(title)->addAction("Item");
    // Four menus cannot all fit in 100 pixels, so the bar has to show its extension button.
    bar.resize(100, 30);
    bar.show();
    QApplication::processEvents();
    return bar.grab().toImage();
}

} // namespace

TEST(LeanStyle, ExtensionIconsMatchTheBaseStyleInEveryUse)
{
    TLeanStyle style(QApplication::style()->name());
    // For each icon, every mode and state is compared by available sizes, actual sizes, pixmaps at
    // three pixel ratios, and painting in two rectangles with two alignments at two ratios.
    for (const auto standard :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
        const QIcon lazy = style.standardIcon(standard);
        const QIcon own = style.baseStyle()->standardIcon(standard);
        ASSERT_FALSE(own.isNull());
        EXPECT_FALSE(lazy.isNull());
        for (const auto mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
            for (const auto state : {QIcon::Off, QIcon::On}) {
                EXPECT_EQ(lazy.availableSizes(mode, state), own.availableSizes(mode, state));
                for (const QSize size : {QSize(8, 16), QSize(16, 16), QSize(32, 32), QSize(13, 7)}) {
                    EXPECT_EQ(lazy.actualSize(size, mode, state), own.actualSize(size, mode, state));
                    for (const qreal ratio : {1.0, 1.25, 2.0}) {
                        const QPixmap a = lazy.pixmap(size, ratio, mode, state),
                                      b = own.pixmap(size, ratio, mode, state);
                        EXPECT_EQ(a.devicePixelRatio(), b.devicePixelRatio());
                        EXPECT_EQ(a.toImage(), b.toImage()) << standard << " " << mode << " " << size.width()
                                                            << "x" << size.height() << " at " << ratio;
                    }
                }
                for (const QRect rect : {QRect(3, 5, 40, 20), QRect(0, 0, 8, 16)}) {
                    for (const Qt::Alignment alignment :
                         {Qt::Alignment(Qt::AlignCenter), Qt::AlignLeft | Qt::AlignBottom})
                        for (const qreal ratio : {1.0, 2.0})
                            EXPECT_EQ(Painted(lazy, rect, alignment, mode, state, ratio),
                                      Painted(own, rect, alignment, mode, state, ratio))
                                << standard << " " << mode << " in " << rect.width() << "x" << rect.height()
                                << " at " << ratio;
                }
            }
        }
    }
}

TEST(LeanStyle, AMenuBarTooNarrowForItsMenusLooksTheSame)
{
    const QImage plain = NarrowMenuBar();
    const QPalette palette = QApplication::palette();
    AppStyleSwap swap;
    EXPECT_EQ(QApplication::palette(), palette);
    EXPECT_EQ(NarrowMenuBar(), plain); // its extension button shown, icon and all
}

TEST(LeanStyle, OnlyTheCentralWidgetOfAStillMainWindowIsPlacedWithoutAnimation)
{
    TLeanStyle style(QApplication::style()->name());
    const int duration = style.baseStyle()->styleHint(QStyle::SH_Widget_Animation_Duration);
    // With a zero base duration, the expected 0 could not be told apart from the base value.
    ASSERT_GT(duration, 0);
    QMainWindow still, animated;
    still.setAnimated(false);
    for (QMainWindow* window : {&still, &animated})
        window->setCentralWidget(new QWidget);
    // menuBar() creates the bar on its first call, so the still window has one to test.
    QWidget* stillMenuBar = still.menuBar();
    QWidget loose;
    const struct
    {
        const char* name;
        const QWidget* widget;
        int expected;
    } cases[] = {
        {"central widget of a still window", still.centralWidget(), 0},
        {"central widget of an animated window", animated.centralWidget(), duration},
        {"menu bar of a still window", stillMenuBar, duration},
        {"widget in no main window", &loose, duration},
        {"no widget", nullptr, duration},
    };
    for (const auto& c : cases)
        EXPECT_EQ(style.styleHint(QStyle::SH_Widget_Animation_Duration, nullptr, c.widget), c.expected)
            << c.name;
}

TEST(LeanStyle, AStillMainWindowLooksTheSameAndMakesNoAnimations)
{
    int plainAnimations = 0, leanAnimations = 0;
    const QImage plain = MainWindow(plainAnimations);
    AppStyleSwap swap;
    EXPECT_EQ(MainWindow(leanAnimations), plain);
    // The lean style lets the still window lay out without creating any animation.
    EXPECT_EQ(leanAnimations, 0);
}
