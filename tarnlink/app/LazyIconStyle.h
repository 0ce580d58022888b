// The application's own style with one difference in when, not what: the icon of a menu bar's or
// tool bar's extension button (the ">>" shown only when a window is too narrow for its menus) is
// read when first asked for. Qt's style reads it from a PNG resource while the menu bar is built,
// and the image reader first asks every image format plugin whether it knows the file: GIF, ICO and
// JPEG with their libraries, about 0.4 MB of code and data mapped for an icon seldom shown.
#pragma once

#include <QProxyStyle>

class TLazyIconStyle : public QProxyStyle
{
public:
    // Over a new instance of the style named, as QStyleFactory knows it ("Fusion").
    explicit TLazyIconStyle(const QString& baseStyleName);
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};
