// The application's own style, drawing the same, with two things a program waiting for its first
// connection need not pay for at start:
//  - the icon of a menu bar's or tool bar's extension button (the ">>" shown only when a window is
//    too narrow for its menus) is read when first asked for. Qt's style reads it from a PNG resource
//    while the menu bar is built, and the image reader first asks every image format plugin whether
//    it knows the file: GIF, ICO and JPEG with their libraries, about 0.4 MB mapped for an icon
//    seldom shown;
//  - the central widget of a main window that animates nothing (QMainWindow::setAnimated(false)) is
//    placed at once. Qt places it through an animation of no length, which brings in the animation
//    framework's code (about 0.1 MB) to end where the placing does.
#pragma once

#include <QProxyStyle>

class TLeanStyle : public QProxyStyle
{
public:
    // Over a new instance of the style named, as QStyleFactory knows it ("Fusion").
    explicit TLeanStyle(const QString& baseStyleName);
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};
