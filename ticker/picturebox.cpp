/*
 * Typed characters are drawn into a stored image, and paintEvent() copies to the screen from that
 * image alone. drawCharacter() also keeps two records: m_cells, which gives assistive software the
 * place of a character, and m_drawn, which followDevicePixelRatio() replays into a new image when
 * the screen's density changes. Drawing goes through one painter that stays open until the image
 * is handed out or replaced. Since clear() also empties the readable text, a typist calls clear(),
 * then setReadableText(), then draws, and calls tellReadableText() last.
 */
#include "ticker/picturebox.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QtMath>

#include <algorithm>
#include <utility>

namespace {

const QColor background = Qt::black;

// Glyphs may reach a little beyond their advance (anti-aliasing, bold
// overhang); the repainted rectangle covers that margin too.
constexpr int overhang = 2;

int dotsPerMeter(int dotsPerInch)
{
    // An inch is 0.0254 m, so 96 dots per inch give 3779.5, rounded to 3780 dots per metre.
    return qRound(dotsPerInch / 0.0254);
}

#if QT_CONFIG(accessibility)
// The picture as assistive software reads it: read-only text of several
// lines. The same interface serves AT-SPI on Linux and UI Automation on
// Windows.
class PictureBoxAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit PictureBoxAccessible(PictureBox *box) : QAccessibleWidget(box, QAccessible::EditableText) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // With two base classes the text interface lies at another address than the object's
        // start, so the pointer has to be converted before it becomes a void pointer.
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        // The constructor gives the role of an editable text; readOnly takes the editing back.
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.multiLine = true;
        return state;
    }

    QString text(QAccessible::Text kind) const override
    {
        // Never the tooltip, which is markup made for wrapping.
        if (kind == QAccessible::Description)
            return widget()->accessibleDescription();
        // A text box's value is its text, as UI Automation's readers ask it.
        if (kind == QAccessible::Value)
            return box()->readableText();
        return QAccessibleWidget::text(kind);
    }

    QString text(int startOffset, int endOffset) const override
    {
        const QString &whole = box()->readableText();
        // Offsets outside the text are clamped, and a negative end stands for the end of the text:
        // of 10 characters, (8, 50) gives the last two and (3, -1) the last seven. Clamping the
        // end from start upwards keeps the length from going negative.
        const qsizetype start = std::clamp<qsizetype>(startOffset, 0, whole.size());
        const qsizetype end = endOffset < 0 ? whole.size() : std::clamp<qsizetype>(endOffset, start, whole.size());
        return whole.mid(start, end - start);
    }
    int characterCount() const override { return int(box()->readableText().size()); }

    QRect characterRect(int offset) const override
    {
        // isNull() needs both width and height to be zero, so a carriage return's cell, with no
        // width but the height of a line, still yields a rectangle.
        const QRectF cell = box()->characterCell(offset);
        if (cell.isNull())
            return {};
        const QRect aligned = cell.toAlignedRect();
        return {box()->mapToGlobal(aligned.topLeft()), aligned.size()};
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        return int(box()->offsetAt(QPointF(box()->mapFromGlobal(point))));
    }

    // Nothing to select, no caret to move: the text is only read.
    void selection(int, int *startOffset, int *endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int *startOffset, int *endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

private:
    PictureBox *box() const { return static_cast<PictureBox *>(widget()); }
};

QAccessibleInterface *pictureBoxAccessible(const QString &className, QObject *object)
{
    // The name must match as well as the object being a widget, as the cast below is unchecked.
    // Null leaves the object to Qt's other factories.
    if (object && object->isWidgetType() && className == QLatin1String(PictureBox::staticMetaObject.className()))
        return new PictureBoxAccessible(static_cast<PictureBox *>(object));
    return nullptr;
}
#endif

} // namespace

PictureBox::PictureBox(const QSize &size, const QFont &designFont, QWidget *parent)
    : QWidget(parent),
      m_font(designFont),
      m_metrics(designFont)
{
    setFixedSize(size);
    // paintEvent() covers the whole area it is asked for with opaque pixels, so Qt need not erase
    // it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
#if QT_CONFIG(accessibility)
    // The static's initialiser runs for the first box made, so later boxes do not install the
    // factory again.
    static const bool readable = [] {
        QAccessible::installFactory(pictureBoxAccessible);
        return true;
    }();
    Q_UNUSED(readable);
#endif
    // The image has to exist before fontChanged(), which measures the font at the image's
    // resolution.
    m_image = blankImage(devicePixelRatioF());
    fontChanged();
}

PictureBox::~PictureBox() = default;

QImage PictureBox::blankImage(qreal ratio) const
{
    // Pixels are the logical size times the ratio, rounded: 425 by 217 at 1.5 gives 638 by 326.
    // Setting the ratio on the image lets painters go on using logical coordinates.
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
    // A new painter starts with a default font, and paintCharacter() sets one only when it differs
    // from m_glyphFont, so that font must be put back here.
    if (!m_painter) {
        m_painter = std::make_unique<QPainter>(&m_image);
        m_painter->setFont(m_glyphFont);
    }
    return *m_painter;
}

void PictureBox::paintCharacter(const DrawnCharacter &drawn)
{
    QPainter &imagePainter = painter();
    // The glyph cache is keyed by the character alone and therefore holds the layouts of one font
    // at a time; it is emptied when the font changes.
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
    // The painter must end before the image it draws on is replaced; painter() opens another on
    // the new image during the replay. The replay leaves m_cells and m_position alone, as they are
    // in logical pixels, so typing goes on from the same place.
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
    m_lineHeight = qCeil(m_metrics.lineSpacing());
}

void PictureBox::clear()
{
    painter().fillRect(rect(), background);
    m_drawn.clear();
    m_cells.clear();
    m_readableText.clear();
    ++m_readableSerial;
    m_position = QPointF(0, 0);
    update();
}

void PictureBox::setReadableText(const QString &text)
{
    m_readableText = text;
    ++m_readableSerial;
}

void PictureBox::tellReadableText()
{
    // Serials are compared, not texts: the same text set again after a clear() is told anew, while
    // a second call for one typing ends here.
    if (m_toldSerial == m_readableSerial)
        return;
    m_toldSerial = m_readableSerial;
    // What was told last describes the change: from nothing to a text is an insertion, from a text
    // to nothing a removal, and from one text to another a replacement.
    const QString before = std::exchange(m_toldText, m_readableText);
#if QT_CONFIG(accessibility)
    if (before.isEmpty() && m_readableText.isEmpty())
        return;
    if (before.isEmpty()) {
        QAccessibleTextInsertEvent inserted(this, 0, m_readableText);
        QAccessible::updateAccessibility(&inserted);
    } else if (m_readableText.isEmpty()) {
        QAccessibleTextRemoveEvent removed(this, 0, before);
        QAccessible::updateAccessibility(&removed);
    } else {
        QAccessibleTextUpdateEvent replaced(this, 0, before, m_readableText);
        QAccessible::updateAccessibility(&replaced);
    }
#endif
}

QRectF PictureBox::characterCell(qsizetype offset) const
{
    // Cells exist only for what has been typed so far, while the readable text may already be set
    // whole, so a valid text offset can lie past the last cell.
    if (offset < 0 || std::size_t(offset) >= m_cells.size())
        return {};
    const QRectF &cell = m_cells[std::size_t(offset)];
    const QRectF picture(rect());
    // A carriage return has no width, but a place all the same.
    if (cell.width() == 0)
        return picture.contains(cell.topLeft()) ? cell : QRectF();
    // A cell that crosses the edge is cut to its visible part: in a picture 425 wide, one from 420
    // to 430 comes back 5 wide.
    return cell.intersects(picture) ? cell.intersected(picture) : QRectF();
}

qsizetype PictureBox::offsetAt(const QPointF &point) const
{
    for (std::size_t i = 0; i < m_cells.size(); ++i) {
        // QRectF counts its edges as inside, so a point on the border between two cells gives the
        // earlier character. A carriage return's cell has no width and is not matched.
        if (m_cells[i].contains(point))
            return qsizetype(i);
    }
    return -1;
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
    // The move down uses the font in force at the carriage return, so a line of mixed sizes is as
    // high as its last font asks. The cell is recorded although nothing is drawn, to keep m_cells
    // in step with the text's offsets.
    if (character == QChar(u'\r')) {
        m_cells.emplace_back(m_position, QSizeF(0, m_lineHeight));
        m_position = QPointF(0, m_position.y() + m_lineHeight);
        return;
    }
    const qreal advance = m_metrics.horizontalAdvance(character);
    const QRectF cell(m_position, QSizeF(advance, m_lineHeight));
    // Recorded even when it lies outside the picture, or the offsets of later characters would
    // shift. m_drawn takes just the characters that touch the picture, as the others leave nothing
    // to replay.
    m_cells.push_back(cell);
    if (cell.intersects(QRectF(rect()))) {
        m_drawn.push_back({m_position, m_font, m_textColour, character});
        paintCharacter(m_drawn.back());
        // This queues a repaint and does not paint now: the character shows once the events are
        // processed, as the renderer's pump does after drawing.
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
    // The source rectangle is in the image's own pixels: at a ratio of 1.5, an area of 100 by 40
    // at (10, 20) is read as 150 by 60 from (15, 30).
    const qreal ratio = m_image.devicePixelRatio();
    QPainter widgetPainter(this);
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
    // A click needs the left button both pressed and released here; moving off the picture before
    // letting go cancels it.
    const bool click = event->button() == Qt::LeftButton && m_pressed
                       && rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        m_pressed = false;
    // The press is reset and the base class served before clicked() goes out, so a slot that
    // processes events meets no half-finished click.
    QWidget::mouseReleaseEvent(event);
    if (click)
        emit clicked();
}
