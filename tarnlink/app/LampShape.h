// TLampShape: the round activity lamp of the main window's connection strip, a 17 x 17 circle in
// its brush colour; the session toggles it for every received block.
#pragma once

#include <QColor>
#include <QWidget>

class TLampShape : public QWidget
{
    Q_OBJECT
public:
    explicit TLampShape(QWidget* parent = nullptr);
    QColor BrushColor() const { return brush_; }
    void SetBrushColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor brush_{0xC0, 0xC0, 0xC0};
};
