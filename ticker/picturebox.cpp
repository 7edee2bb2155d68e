/*
 * Types characters into an off-screen image and copies the needed part of it to the widget in
 * paintEvent. drawCharacter places a character, records it in m_drawn and paints it with a painter
 * that stays open; clear empties both picture and record. When the pixel density changes,
 * followDevicePixelRatio makes a new image and replays the record, so whatever is painted must
 * also be recorded. The font setters refresh the metrics that decide how far later characters and
 * lines move.
 */
#include "ticker/picturebox.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QtMath>

namespace {

const QColor background = Qt::black;

// Glyphs may reach a little beyond their advance (anti-aliasing, bold
// overhang); the repainted rectangle covers that margin too.
constexpr int overhang = 2;

int dotsPerMeter(int dotsPerInch)
{
    // An inch is 0.0254 metres: 96 dots per inch give 3779.5, rounded to 3780 dots per metre.
    return qRound(dotsPerInch / 0.0254);
}

} // namespace

PictureBox::PictureBox(const QSize &size, const QFont &designFont, QWidget *parent)
    : QWidget(parent),
      m_font(designFont),
      m_metrics(designFont)
{
    setFixedSize(size);
    // The image covers the whole widget, so Qt need not erase the background before each paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_image = blankImage(devicePixelRatioF());
    fontChanged();
}

PictureBox::~PictureBox() = default;

QImage PictureBox::blankImage(qreal ratio) const
{
    QImage image(size() * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    // Font sizes are in points: the image must count points as the screen does.
    image.setDotsPerMeterX(dotsPerMeter(logicalDpiX()));
    image.setDotsPerMeterY(dotsPerMeter(logicalDpiY()));
    image.fill(background);
    return image;
}

QPainter &PictureBox::painter()
{
    // A new painter starts with default settings, so it gets the font of the last painted
    // character back; paintCharacter corrects the pen itself.
    if (!m_painter) {
        m_painter = std::make_unique<QPainter>(&m_image);
        m_painter->setFont(m_glyphFont);
    }
    return *m_painter;
}

void PictureBox::paintCharacter(const DrawnCharacter &drawn)
{
    QPainter &imagePainter = painter();
    // The cached layouts are keyed by character alone and hold for one font, so a change of font
    // has to drop them all.
    if (drawn.font != m_glyphFont) {
        m_glyphFont = drawn.font;
        m_glyphs.clear();
        imagePainter.setFont(m_glyphFont);
    }
    if (imagePainter.pen().color() != drawn.colour)
        imagePainter.setPen(drawn.colour);
    auto glyph = m_glyphs.find(drawn.character.unicode());
    if (glyph == m_glyphs.end()) {
        glyph = m_glyphs.insert(drawn.character.unicode(), QStaticText(QString(drawn.character)));
        glyph->setTextFormat(Qt::PlainText);
        glyph->prepare(imagePainter.deviceTransform(), m_glyphFont);
    }
    imagePainter.drawStaticText(drawn.position, *glyph);
}

bool PictureBox::followDevicePixelRatio()
{
    const qreal ratio = devicePixelRatioF();
    if (qFuzzyCompare(ratio, m_image.devicePixelRatio()))
        return false;
    // The painter must be closed before the image it paints on is replaced; the replay below opens
    // a new one.
    m_painter.reset();
    m_image = blankImage(ratio);
    m_glyphs.clear(); // laid out for the old density
    for (const DrawnCharacter &drawn : m_drawn)
        paintCharacter(drawn);
    return true;
}

void PictureBox::fontChanged()
{
    m_metrics = QFontMetricsF(m_font, &m_image);
    // Rounded up to whole pixels: a spacing of 17.25 moves each new line down by 18.
    m_lineHeight = qCeil(m_metrics.lineSpacing());
}

void PictureBox::clear()
{
    painter().fillRect(rect(), background);
    // Without this, the next change of density would type the erased text again.
    m_drawn.clear();
    m_position = QPointF(0, 0);
    update();
}

void PictureBox::setTextColour(const QColor &colour)
{
    m_textColour = colour;
}

void PictureBox::setFontSize(qreal points)
{
    m_font.setPointSizeF(points);
    fontChanged();
}

void PictureBox::setBold(bool bold)
{
    m_font.setBold(bold);
    fontChanged();
}

void PictureBox::drawCharacter(QChar character)
{
    if (character == QChar(u'\r')) {
        m_position = QPointF(0, m_position.y() + m_lineHeight);
        return;
    }
    const qreal advance = m_metrics.horizontalAdvance(character);
    const QRectF cell(m_position, QSizeF(advance, m_lineHeight));
    // A character wholly outside the box is neither recorded nor painted, yet the position below
    // still advances, so a long line keeps its true width until the next carriage return.
    if (cell.intersects(QRectF(rect()))) {
        m_drawn.push_back({m_position, m_font, m_textColour, character});
        paintCharacter(m_drawn.back());
        update(cell.toAlignedRect().adjusted(-overhang, 0, overhang, overhang));
    }
    m_position.rx() += advance;
}

const QImage &PictureBox::image() const
{
    m_painter.reset();
    return m_image;
}

bool PictureBox::event(QEvent *event)
{
    // The window has moved to another screen; its density may differ.
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    const bool densityMayChange = event->type() == QEvent::DevicePixelRatioChange;
#else
    const bool densityMayChange = event->type() == QEvent::ScreenChangeInternal;
#endif
    if (densityMayChange && followDevicePixelRatio())
        update();
    return QWidget::event(event);
}

void PictureBox::paintEvent(QPaintEvent *event)
{
    // Also here: a window first shown on a screen other than the one the box
    // was made for gets no event for it.
    followDevicePixelRatio();
    const QRect area = event->rect();
    const qreal ratio = m_image.devicePixelRatio();
    QPainter widgetPainter(this);
    // The source rectangle counts image pixels, the target logical ones: at ratio 1.5, the area at
    // (10, 20) of 100 by 40 is read from (15, 30), 150 by 60.
    widgetPainter.drawImage(area, m_image, QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio));
}

void PictureBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
    QWidget::mousePressEvent(event);
}

void PictureBox::mouseReleaseEvent(QMouseEvent *event)
{
    // A click needs the left button pressed on the box and released inside it; dragging out before
    // the release cancels it.
    const bool click = event->button() == Qt::LeftButton && m_pressed
                       && rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        m_pressed = false;
    QWidget::mouseReleaseEvent(event);
    // Emitted last, when the press flag is already reset and the base class has had the event, so
    // that a slot finds the box in a settled state.
    if (click)
        emit clicked();
}
