#include "app/appstyle.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QStyleFactory>
#include <QStyleOption>

namespace {

// The classic desktop's system colours, which the controls that the layout
// leaves to "the system's default colours" were drawn in.
const QColor ButtonFace(192, 192, 192);
const QColor ButtonLight(223, 223, 223);
const QColor ButtonHighlight(255, 255, 255);
const QColor ButtonShadow(128, 128, 128);
const QColor DarkShadow(0, 0, 0);
const QColor GrayText(128, 128, 128);
const QColor Selection(0, 0, 128);
const QColor InfoBackground(255, 255, 225);

void classicColours(QPalette &palette)
{
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor text = disabled ? GrayText : QColor(Qt::black);
        palette.setColor(group, QPalette::Window, ButtonFace);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Button, ButtonFace);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::Light, ButtonHighlight);
        palette.setColor(group, QPalette::Midlight, ButtonLight);
        palette.setColor(group, QPalette::Mid, ButtonShadow);
        palette.setColor(group, QPalette::Dark, ButtonShadow);
        palette.setColor(group, QPalette::Shadow, DarkShadow);
        // A text box keeps its white when disabled; only its text greys.
        palette.setColor(group, QPalette::Base, Qt::white);
        palette.setColor(group, QPalette::AlternateBase, Qt::white);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::BrightText, Qt::white);
        palette.setColor(group, QPalette::PlaceholderText, GrayText);
        // A list shows its selection whether or not its window is active.
        palette.setColor(group, QPalette::Highlight, disabled ? ButtonShadow : Selection);
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
        palette.setColor(group, QPalette::ToolTipBase, InfoBackground);
        palette.setColor(group, QPalette::ToolTipText, Qt::black);
    }
}

} // namespace

AppStyle::AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Windows"))) {}

int AppStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    switch (metric) {
    case PM_RadioButtonLabelSpacing:
    case PM_CheckBoxLabelSpacing:
        return 3;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                             const QWidget *widget) const
{
    const auto *button = qobject_cast<const QAbstractButton *>(widget);
    const auto *focus = qstyleoption_cast<const QStyleOptionFocusRect *>(option);
    const bool aroundCaption = element == PE_FrameFocusRect && focus && button
                               && (qobject_cast<const QRadioButton *>(button) || qobject_cast<const QCheckBox *>(button))
                               && !button->text().isEmpty();
    if (!aroundCaption) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // The classic focus rectangle hugs the caption; the style's wider one
    // would run into the circle or box that the narrow gap brings close.
    // Its dots invert what lies behind the caption: the window, not the
    // button face.
    QStyleOptionFocusRect hugging(*focus);
    hugging.rect = focus->rect.adjusted(2, 1, -2, -1);
    hugging.backgroundColor = button->palette().color(QPalette::Window);
    QProxyStyle::drawPrimitive(element, &hugging, painter, widget);
}

QPalette AppStyle::standardPalette() const
{
    QPalette palette;
    classicColours(palette);
    return palette;
}

void AppStyle::polish(QPalette &palette)
{
    // The desktop's theme would otherwise win over the style's colours.
    classicColours(palette);
}
