#pragma once

#include <QProxyStyle>

// One look on every desktop: Fusion, with the narrow gap between an option
// button's circle and its caption that the window's layout was drawn for.
class AppStyle : public QProxyStyle {
public:
    AppStyle();
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
};
