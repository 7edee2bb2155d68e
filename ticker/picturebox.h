#pragma once

#include "ticker/tickersurface.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QStaticText>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QWidget>

#include <memory>

// A picture area that keeps its drawing in a persistent image of its own
// size, so that being covered, uncovered or overlapped loses nothing: the
// widget only ever paints from the image. Black background.
class PictureBox : public QWidget, public TickerSurface {
    Q_OBJECT

public:
    PictureBox(const QSize &size, const QFont &designFont, QWidget *parent = nullptr);
    ~PictureBox() override;

    void clear() override;
    void setTextColour(const QColor &colour) override;
    void setFontSize(qreal points) override;
    void setBold(bool bold) override;
    void drawCharacter(QChar character) override;

    // The drawing as it stands; a copy taken from it stays as it was.
    const QImage &image() const;
    const QFont &currentFont() const { return m_font; }
    QColor textColour() const { return m_textColour; }
    // How far a carriage return moves down in the current font.
    int lineHeight() const { return m_lineHeight; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPainter &painter();
    void fontChanged();

    QImage m_image;
    QFont m_font;
    QColor m_textColour = Qt::black;
    QFontMetricsF m_metrics;
    // Lines sit on whole pixels, so that every line is drawn equally sharp.
    int m_lineHeight = 0;
    // Laid out once per character and font: shaping a character anew for
    // every drawing costs several times the drawing itself.
    QHash<char16_t, QStaticText> m_glyphs;
    QPointF m_position;
    // Kept open between characters: opening a painter per character would
    // cost more than the character itself. Closed whenever the image is
    // handed out, so that a copy never shares a buffer still being drawn on.
    mutable std::unique_ptr<QPainter> m_painter;
    bool m_pressed = false;
};
