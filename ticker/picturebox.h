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
#include <vector>

// A picture area that keeps its drawing in a persistent image of its own
// size, so that being covered, uncovered or overlapped loses nothing: the
// widget only ever paints from the image. Black background.
//
// Assistive software reads it as read-only text: the readable text its
// typist gives it, whole, where the picture may cut a line at its edge. The
// characters typed since the last clear give the text's places on screen.
//
// The image has as many pixels as the screen gives the widget, so that text
// is as sharp as the labels beside it; places and sizes stay in the
// widget's own (logical) pixels. When the widget's window moves to a screen
// of another density, the drawing is typed again at the new density.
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

    // The drawing as it stands, at the widget's device pixel ratio; a copy
    // taken from it stays as it was.
    const QImage &image() const;
    const QFont &currentFont() const { return m_font; }
    QColor textColour() const { return m_textColour; }
    // How far a carriage return moves down in the current font.
    int lineHeight() const { return m_lineHeight; }

    // The text assistive software reads. clear() empties it; whoever types
    // into the picture sets the whole of what it is about to type, and tells
    // once the typing has returned: one update, never one per character.
    void setReadableText(const QString &text);
    const QString &readableText() const { return m_readableText; }
    // Sends one update with the whole text, unless assistive software was
    // already told this very text (a nested typing told it first).
    void tellReadableText();
    // Where the character at this offset of the readable text was typed, in
    // the widget's coordinates; empty when it has not been typed (yet) or was
    // typed outside the picture.
    QRectF characterCell(qsizetype offset) const;
    // The offset of the typed character at this point, -1 when none.
    qsizetype offsetAt(const QPointF &point) const;

signals:
    void clicked();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // One character in the image since the last clear, as it was drawn.
    struct DrawnCharacter {
        QPointF position;
        QFont font;
        QColor colour;
        QChar character;
    };

    QImage blankImage(qreal ratio) const;
    QPainter &painter();
    void paintCharacter(const DrawnCharacter &drawn);
    bool followDevicePixelRatio();
    void fontChanged();

    QImage m_image;
    std::vector<DrawnCharacter> m_drawn;
    // Every character typed since the last clear, cut off or not, in order:
    // the n-th is the readable text's n-th character.
    std::vector<QRectF> m_cells;
    QString m_readableText;
    QString m_toldText; // what assistive software was last told
    quint64 m_readableSerial = 0; // counts the readable text's changes
    quint64 m_toldSerial = 0;
    QFont m_font;
    QColor m_textColour = Qt::black;
    QFontMetricsF m_metrics;
    // Lines sit on whole pixels, so that every line is drawn equally sharp.
    int m_lineHeight = 0;
    // Laid out once per character and font: shaping a character anew for
    // every drawing costs several times the drawing itself.
    QHash<char16_t, QStaticText> m_glyphs;
    QFont m_glyphFont;
    QPointF m_position;
    // Kept open between characters: opening a painter per character would
    // cost more than the character itself. Closed whenever the image is
    // handed out, so that a copy never shares a buffer still being drawn on.
    mutable std::unique_ptr<QPainter> m_painter;
    bool m_pressed = false;
};
