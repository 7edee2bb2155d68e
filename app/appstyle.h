#pragma once

#include <QProxyStyle>

// One look on every desktop: the classic "Windows" style that the window's
// layout was drawn for, in the classic toolkit's system colours, with the
// narrow gap between an option button's circle and its caption.
class AppStyle : public QProxyStyle {
public:
    AppStyle();
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    QPalette standardPalette() const override;
    void polish(QPalette &palette) override;
    using QProxyStyle::polish;
};
