#include "tarnlink/app/LeanStyle.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QMainWindow>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace {

// An icon made by make when it is first painted or asked about; every question then goes to it.
class TDeferredIconEngine : public QIconEngine
{
public:
    explicit TDeferredIconEngine(std::function<QIcon()> make) : make_(std::move(make)) {}

    // The rect is aligned already: the pixmap fills it, as the style's own icons paint (the icon's
    // paint would align it again, a pixel off where its size does not scale evenly).
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio =
            painter->device() != nullptr ? painter->device()->devicePixelRatio() : qApp->devicePixelRatio();
        painter->drawPixmap(rect, Icon().pixmap(rect.size(), ratio, mode, state));
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().pixmap(size, 1.0, mode, state);
    }
    // size is in device pixels; the icon takes it in logical pixels with the ratio.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return Icon().pixmap(size / scale, scale, mode, state);
    }
    void addPixmap(const QPixmap& pixmap, QIcon::Mode mode, QIcon::State state) override
    {
        Icon().addPixmap(pixmap, mode, state);
    }
    void addFile(const QString& fileName, const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        Icon().addFile(fileName, size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().availableSizes(mode, state);
    }
    QString iconName() override { return Icon().name(); }
    bool isNull() override { return Icon().isNull(); }
    QIconEngine* clone() const override
    {
        auto* copy = new TDeferredIconEngine(make_);
        copy->icon_ = icon_;
        copy->made_ = made_;
        return copy;
    }

private:
    QIcon& Icon()
    {
        if (!made_) {
            icon_ = make_();
            made_ = true;
        }
        return icon_;
    }

    std::function<QIcon()> make_;
    QIcon icon_;
    bool made_ = false;
};

} // namespace

TLeanStyle::TLeanStyle(const QString& baseStyleName) : QProxyStyle(baseStyleName) {}

QIcon TLeanStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                               const QWidget* widget) const
{
    const bool extensionButton = standardIcon == SP_ToolBarHorizontalExtensionButton ||
                                 standardIcon == SP_ToolBarVerticalExtensionButton;
    if (!extensionButton || option != nullptr)
        return QProxyStyle::standardIcon(standardIcon, option, widget);
    // Made later with the same arguments. The style reads the layout direction too, which the
    // program never changes after start, so the icon is the one it would have made now.
    QPointer<QStyle> base = baseStyle();
    QPointer<const QWidget> asker = widget; // not asked about when gone by then
    return QIcon(new TDeferredIconEngine([base, asker, standardIcon] {
        return base.isNull() ? QIcon() : base->standardIcon(standardIcon, nullptr, asker.data());
    }));
}

int TLeanStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                          QStyleHintReturn* returnData) const
{
    // A main window places its central widget with an animation of this length, of no length
    // unless it animates its docks and tool bars.
    if (hint == SH_Widget_Animation_Duration && widget != nullptr) {
        const auto* window = qobject_cast<const QMainWindow*>(widget->parentWidget());
        if (window != nullptr && window->centralWidget() == widget && !window->isAnimated())
            return 0;
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}
