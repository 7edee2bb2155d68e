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
    return qRound(dotsPerInch / 0.0254);
}

} // namespace

PictureBox::PictureBox(const QSize &size, const QFont &designFont, QWidget *parent)
    : QWidget(parent),
      m_image(size, QImage::Format_RGB32),
      m_font(designFont),
      m_metrics(designFont)
{
    setFixedSize(size);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Font sizes are in points: the image must count points as the screen does.
    m_image.setDotsPerMeterX(dotsPerMeter(logicalDpiX()));
    m_image.setDotsPerMeterY(dotsPerMeter(logicalDpiY()));
    m_image.fill(background);
    fontChanged();
}

PictureBox::~PictureBox() = default;

QPainter &PictureBox::painter()
{
    if (!m_painter) {
        m_painter = std::make_unique<QPainter>(&m_image);
        m_painter->setFont(m_font);
        m_painter->setPen(m_textColour);
    }
    return *m_painter;
}

void PictureBox::fontChanged()
{
    m_metrics = QFontMetricsF(m_font, &m_image);
    m_lineHeight = qCeil(m_metrics.lineSpacing());
    m_glyphs.clear();
    if (m_painter)
        m_painter->setFont(m_font);
}

void PictureBox::clear()
{
    painter().fillRect(m_image.rect(), background);
    m_position = QPointF(0, 0);
    update();
}

void PictureBox::setTextColour(const QColor &colour)
{
    m_textColour = colour;
    if (m_painter)
        m_painter->setPen(colour);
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
    if (cell.intersects(QRectF(m_image.rect()))) {
        auto glyph = m_glyphs.find(character.unicode());
        if (glyph == m_glyphs.end()) {
            glyph = m_glyphs.insert(character.unicode(), QStaticText(QString(character)));
            glyph->setTextFormat(Qt::PlainText);
            glyph->prepare(QTransform(), m_font);
        }
        painter().drawStaticText(m_position, *glyph);
        update(cell.toAlignedRect().adjusted(-overhang, 0, overhang, overhang));
    }
    m_position.rx() += advance;
}

const QImage &PictureBox::image() const
{
    m_painter.reset();
    return m_image;
}

void PictureBox::paintEvent(QPaintEvent *event)
{
    QPainter widgetPainter(this);
    widgetPainter.drawImage(event->rect(), m_image, event->rect());
}

void PictureBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
    QWidget::mousePressEvent(event);
}

void PictureBox::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = event->button() == Qt::LeftButton && m_pressed
                       && rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        m_pressed = false;
    QWidget::mouseReleaseEvent(event);
    if (click)
        emit clicked();
}
