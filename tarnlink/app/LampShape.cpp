/*
 * Draws the lamp as a black-outlined circle filled with its brush colour; setting the colour
 * repaints it.
 */
#include "tarnlink/app/LampShape.h"

#include <QPainter>

TLampShape::TLampShape(QWidget* parent) : QWidget(parent)
{
    setFixedSize(17, 17);
}

void TLampShape::SetBrushColor(const QColor& color)
{
    brush_ = color;
    update();
}

void TLampShape::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::black);
    painter.setBrush(brush_);
    // The half-pixel inset keeps the one-pixel pen inside the 17 x 17 widget.
    painter.drawEllipse(QRectF(0.5, 0.5, width() - 1.0, height() - 1.0));
}
