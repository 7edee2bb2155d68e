// The real picture box and About window: what ends up in the pixels.
#include "common/modstuff.h"
#include "ticker/abouttext.h"
#include "ticker/frmabout.h"
#include "ticker/paneltext.h"
#include "ticker/picturebox.h"
#include "ticker/tickerprofile.h"
#include "ticker/tickerrenderer.h"

#include <QtTest>

namespace {

const QSize panelSize(267, 122);

QFont arial(qreal points, bool bold = false)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// The alpha byte is masked off, since opaque black is 0xff000000 and would otherwise count as ink.
bool isBlack(QRgb pixel)
{
    return (pixel & 0xffffff) == 0;
}

// Bounding box of the pixels that are not background.
QRect inkBounds(const QImage &image, const QRect &within)
{
    // Starts null and stays so when no ink is found, which the callers test with isValid(); a null
    // rectangle united with a pixel becomes that pixel's rectangle.
    QRect bounds;
    for (int y = within.top(); y <= within.bottom(); ++y) {
        for (int x = within.left(); x <= within.right(); ++x) {
            if (!isBlack(image.pixel(x, y)))
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

// Takes the channel reader as a function, such as qRed or qGreen, and returns 0 when the rectangle
// holds no pixels. The rectangle must lie inside the image.
int highest(int (*channel)(QRgb), const QImage &image, const QRect &within)
{
    int found = 0;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            found = qMax(found, channel(image.pixel(x, y)));
    return found;
}

int highestGreen(const QImage &image, const QRect &within)
{
    return highest(qGreen, image, within);
}

// Clears the box and types the text to its end before returning: the callback given to the
// renderer does nothing, and the unloading flag stays false throughout. The clearing lets a box be
// used again, with nothing left from an earlier text.
void renderPanel(PictureBox &box, const QString &text)
{
    TickerCounter counter;
    const bool unloading = false;
    box.clear();
    TickerRenderer([] {}).render(text, panelProfile(box, counter, unloading));
}

// Two screens side by side, the second twice as dense, so that a window can
// move from one density to the other as it would between real monitors.
const char twoScreens[] = R"({"screens": [
    {"name": "plain", "x": 0, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96, "dpr": 1},
    {"name": "dense", "x": 1280, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96, "dpr": 2}
]})";

// Returns the first screen of that ratio or nullptr; comparing for equality works because 1 and 2
// are exact as floating-point values.
QScreen *screenOfRatio(qreal ratio)
{
    for (QScreen *screen : QGuiApplication::screens())
        if (screen->devicePixelRatio() == ratio)
            return screen;
    return nullptr;
}

// A window on the given screen, shown, holding a panel-sized picture box.
struct PanelWindow {
    // The window is moved before it is shown, so that it opens on the given screen and the box
    // takes that screen's density from the start. The screen must not be null. 300 x 150 leaves
    // room for the 267 x 122 box at (10, 10).
    explicit PanelWindow(QScreen *screen)
    {
        window.resize(300, 150);
        box->move(10, 10);
        window.move(screen->geometry().topLeft() + QPoint(40, 40));
        window.show();
    }
    // Declared before box, whose initialiser takes its address as parent; the window also deletes
    // the box when it is destroyed.
    QWidget window;
    PictureBox *box = new PictureBox(panelSize, arial(8.25), &window);
};

const QString &battleText()
{
    // Built once and shared, so that two boxes typed in one test get the very same text and their
    // images can be compared pixel by pixel.
    static const QString text = panelText(QStringLiteral("µUmbrel Battle "), 3, QStringLiteral("Third Gate"),
                                          QStringLiteral("Cmdr Ressa Thale"), QStringLiteral("5 of 5"),
                                          QStringLiteral("Gold Vega"), QStringLiteral("Break the blockade"));
    return text;
}

// The share of the image's 2 x 2 pixel blocks holding any ink that are not
// one colour: none in an image of half the density scaled up.
double unevenInkBlocks(const QImage &image)
{
    // Scaling an image up twofold turns each pixel into one aligned 2 x 2 block of a single
    // colour, giving a share of 0; text drawn at full density has blocks crossed by edges. Fully
    // black blocks are skipped, as they would dilute the share.
    int inked = 0;
    int uneven = 0;
    for (int y = 0; y + 1 < image.height(); y += 2) {
        for (int x = 0; x + 1 < image.width(); x += 2) {
            const QRgb block[] = {image.pixel(x, y), image.pixel(x + 1, y), image.pixel(x, y + 1),
                                  image.pixel(x + 1, y + 1)};
            if (std::all_of(std::begin(block), std::end(block), isBlack))
                continue;
            ++inked;
            if (std::any_of(std::begin(block), std::end(block), [&block](QRgb pixel) { return pixel != block[0]; }))
                ++uneven;
        }
    }
    // No ink gives 0, which avoids dividing by zero and makes a check for a minimum share fail on
    // a blank image.
    return inked == 0 ? 0.0 : double(uneven) / inked;
}

// Records the rectangles the widget is asked to repaint.
class PaintSpy : public QObject {
public:
    QList<QRect> rects;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            rects << static_cast<QPaintEvent *>(event)->rect();
        // False passes the event on, so the widget still paints while it is watched.
        return false;
    }
};

} // namespace

class TestPictureBox : public QObject {
    Q_OBJECT

private slots:
    void arialIsLiberationSans();
    void panelRenderingDrawsBothGreens();
    void drawingSurvivesCoveringAndRepainting_data();
    void drawingSurvivesCoveringAndRepainting();
    void drawingACharacterRepaintsOnlyItsCell();
    void clearKeepsColourAndFont();
    void carriageReturnStartsTheNextLine();
    void nothingWrapsPastTheRightEdge();
    void clickNeedsPressAndReleaseInside_data();
    void clickNeedsPressAndReleaseInside();
    void aboutTextFitsTheWindow();
    void aboutWindowFrameAndPicture();
    void closeBoxOnlyHides();
    void imageHasTheScreensPixels_data();
    void imageHasTheScreensPixels();
    void textIsSharpOnADenseScreen();
    void movingToAnotherDensityKeepsTheDrawing_data();
    void movingToAnotherDensityKeepsTheDrawing();
};

void TestPictureBox::arialIsLiberationSans()
{
    // Every size drawn here must come from the metric twin of Arial; a silent
    // fallback would change every width and line height.
    for (const QFont &font : {arial(8.25), arial(9, true), arial(11.25, true)})
        QCOMPARE(QFontInfo(font).family(), QStringLiteral("Liberation Sans"));
    PictureBox box(panelSize, arial(8.25));
    QCOMPARE(QFontInfo(box.currentFont()).family(), QStringLiteral("Liberation Sans"));
    // Point sizes become pixels by this resolution; if image and widget differed, fonts measured
    // for one would come out another size on the other.
    QCOMPARE(box.image().logicalDpiY(), box.logicalDpiY());
}

void TestPictureBox::panelRenderingDrawsBothGreens()
{
    PictureBox box(panelSize, arial(8.25));
    renderPanel(box, panelText(QStringLiteral("µHalcyne Battle "), 5, QStringLiteral("WWWWWW"),
                               QStringLiteral("MMMMMM"), QStringLiteral("5"),
                               QStringLiteral("Yes"), QStringLiteral("HHHHHH")));
    const QImage &image = box.image();
    const int line = box.lineHeight();

    // Only greens, of the two shades (anti-aliased edges are darker greens).
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            QVERIFY2(qRed(pixel) == 0 && qBlue(pixel) == 0, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        }
    // Heading and labels: (0,128,0) at most, and reached on the strokes.
    const int heading = highestGreen(image, QRect(0, 0, image.width(), line));
    // Anti-aliasing may keep thin strokes just short of the full shade, so 120 is enough; going
    // above 128 would mean the brighter value colour had got into the heading.
    QVERIFY2(heading >= 120 && heading <= 128, qPrintable(QString::number(heading)));
    // The values right of the labels: (0,200,0).
    const int values = highestGreen(image, QRect(60, line, image.width() - 60, 5 * line));
    QVERIFY2(values >= 190 && values <= 200, qPrintable(QString::number(values)));
    // Six lines, nothing below them.
    QVERIFY(inkBounds(image, QRect(0, 5 * line, 60, line)).isValid());
    QVERIFY(!inkBounds(image, QRect(0, 6 * line, image.width(), image.height() - 6 * line)).isValid());
}

void TestPictureBox::drawingSurvivesCoveringAndRepainting_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("plain screen") << 1.0;
    QTest::newRow("dense screen") << 2.0;
}

void TestPictureBox::drawingSurvivesCoveringAndRepainting()
{
    QFETCH(qreal, ratio);
    QVERIFY(screenOfRatio(ratio));
    PanelWindow panel(screenOfRatio(ratio));
    QWidget &window = panel.window;
    PictureBox *box = panel.box;
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(box->devicePixelRatioF(), ratio);
    renderPanel(*box, panelText(QStringLiteral("µUmbrel Battle "), 3, QStringLiteral("Title"),
                                QStringLiteral("C"), QStringLiteral("R"), QStringLiteral("V"),
                                QStringLiteral("P")));
    // A deep copy, so that later drawing in the box cannot change what the shown picture is
    // compared with.
    const QImage drawn = box->image().copy();
    QCOMPARE(drawn.size(), panelSize * ratio);

    // Another window over it, moved and resized, then gone.
    QWidget cover;
    cover.setGeometry(window.geometry());
    cover.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cover));
    cover.resize(120, 60);
    QCoreApplication::processEvents();
    cover.hide();
    window.repaint();

    // Images of different formats do not compare equal, so the grabbed one is converted to the
    // format of the box's own image.
    const QImage shown = box->grab().toImage().convertToFormat(drawn.format());
    QCOMPARE(shown.size(), drawn.size());
    QCOMPARE(shown, drawn);
    // Two black images would be equal as well; this shows that the bright value text is in them.
    QVERIFY(highestGreen(shown, shown.rect()) >= 190);
}

void TestPictureBox::drawingACharacterRepaintsOnlyItsCell()
{
    PictureBox box(panelSize, arial(8.25));
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // Delivers the paint of the first showing before the spy is installed, as that one covers the
    // whole box and would break the size check.
    QCoreApplication::processEvents();
    PaintSpy spy;
    box.installEventFilter(&spy);
    box.setTextColour(Qt::green);
    box.drawCharacter(QChar(u'W'));
    QCoreApplication::processEvents(); // deliver the pending update
    QVERIFY(!spy.rects.isEmpty());
    // One W at 8.25 points stays under 30 pixels each way, where a repaint of the whole box would
    // report 267 x 122.
    for (const QRect &rect : spy.rects)
        QVERIFY2(rect.width() < 30 && rect.height() < 30,
                 qPrintable(QStringLiteral("%1x%2").arg(rect.width()).arg(rect.height())));
}

void TestPictureBox::clearKeepsColourAndFont()
{
    PictureBox box(panelSize, arial(8.25));
    box.setTextColour(QColor(200, 0, 0));
    box.setFontSize(20);
    box.setBold(true);
    box.drawCharacter(QChar(u'M'));
    box.clear();
    QVERIFY(!inkBounds(box.image(), box.image().rect()).isValid());
    QCOMPARE(box.currentFont().pointSizeF(), 20.0);
    QVERIFY(box.currentFont().bold());

    // Drawn with no setting repeated, so place, size and colour show what clear() left: the pen
    // back at the start, the font and the red kept.
    box.drawCharacter(QChar(u'M'));
    const QImage &image = box.image();
    const QRect ink = inkBounds(image, image.rect());
    QVERIFY(ink.left() < 4); // back at the left edge
    QVERIFY(ink.height() > 12); // still 20 points
    // A stroke of 20 points bold is thick enough to cover whole pixels, so the full 200 is
    // reached.
    QCOMPARE(highest(qRed, image, ink), 200);
}

void TestPictureBox::carriageReturnStartsTheNextLine()
{
    PictureBox box(panelSize, arial(8.25));
    box.setTextColour(Qt::green);
    // The carriage return goes through drawCharacter like any letter; it moves the pen to the left
    // edge and one line down.
    for (QChar c : QStringLiteral("AAAA\rB"))
        box.drawCharacter(c);
    const QImage &image = box.image();
    const int line = box.lineHeight();
    const QRect first = inkBounds(image, QRect(0, 0, image.width(), line));
    const QRect second = inkBounds(image, QRect(0, line, image.width(), line));
    QVERIFY(second.isValid());
    QVERIFY(second.left() < 3);
    QVERIFY(second.right() < first.right()); // one letter, not after the four
    // A and B are capitals of equal height, so their tops lie exactly one line height apart.
    QCOMPARE(second.top(), first.top() + line);
}

void TestPictureBox::nothingWrapsPastTheRightEdge()
{
    PictureBox box(panelSize, arial(8.25));
    box.setTextColour(Qt::green);
    for (int i = 0; i < 300; ++i)
        box.drawCharacter(QChar(u'W'));
    const QImage &image = box.image();
    const int line = box.lineHeight();
    // Ink in the last four columns shows that the row really ran to the edge; without it the check
    // for an empty second line could pass with too little drawn.
    QVERIFY(inkBounds(image, QRect(image.width() - 4, 0, 4, line)).isValid());
    QVERIFY(!inkBounds(image, QRect(0, line, image.width(), image.height() - line)).isValid());
}

void TestPictureBox::clickNeedsPressAndReleaseInside_data()
{
    // Steps "press" or "release", "inside" or "outside" the picture, with
    // the left button unless "right" comes first; the row's name is its steps.
    QTest::addColumn<int>("clicks");
    QTest::newRow("press inside, release inside") << 1;
    QTest::newRow("press inside, release outside") << 0;
    // The release outside ends the press, so the release inside that follows stands alone and is
    // no click.
    QTest::newRow("press inside, release outside, release inside") << 0;
    QTest::newRow("release inside") << 0;
    QTest::newRow("right press inside, right release inside") << 0;
    QTest::newRow("right press inside, release inside") << 0;
    QTest::newRow("press inside, release inside, press inside, release inside") << 2;
}

void TestPictureBox::clickNeedsPressAndReleaseInside()
{
    QFETCH(int, clicks);
    PictureBox box(panelSize, arial(8.25));
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QSignalSpy spy(&box, &PictureBox::clicked);
    // Captures the optional "right ", the action and the place. A row name that does not fit fails
    // the test, so a misspelt step cannot pass unnoticed as one that did nothing.
    static const QRegularExpression grammar(QStringLiteral("^(right )?(press|release) (inside|outside)$"));
    for (const QString &step : QString::fromLatin1(QTest::currentDataTag()).split(QStringLiteral(", "))) {
        const QRegularExpressionMatch parts = grammar.match(step);
        QVERIFY2(parts.hasMatch(), qPrintable(step));
        const Qt::MouseButton button = parts.captured(1).isEmpty() ? Qt::LeftButton : Qt::RightButton;
        const QPoint at = parts.captured(3) == QLatin1String("inside") ? QPoint(20, 20) : QPoint(500, 20);
        if (parts.captured(2) == QLatin1String("press"))
            QTest::mousePress(&box, button, {}, at);
        else
            QTest::mouseRelease(&box, button, {}, at);
    }
    QCOMPARE(spy.count(), clicks);
}

void TestPictureBox::aboutTextFitsTheWindow()
{
    const QString text = aboutText(QStringLiteral("2.3"));
    const QStringList lines = text.split(QChar(u'\r'));
    QCOMPARE(lines.size(), 7);
    QCOMPARE(QFontInfo(arial(9)).family(), QStringLiteral("Liberation Sans"));
    const QFontMetricsF bold(arial(9, true));
    const QFontMetricsF regular(arial(9));
    for (int i = 0; i < lines.size(); ++i) {
        const QString shown = QString(lines[i]).remove(QRegularExpression(QStringLiteral("[µ×~]")));
        const qreal width = (i == 0 ? bold : regular).horizontalAdvance(shown);
        // The window is 424 wide, which leaves 4 pixels to spare. Only the first line is measured
        // in bold.
        QVERIFY2(width < 420, qPrintable(QStringLiteral("line %1: %2 px").arg(i + 1).arg(width)));
    }

    // And typed for real: every line inside the visible client area, red
    // above the green hint.
    frmAbout window;
    TickerCounter counter;
    const bool unloading = false;
    window.picAbout->clear();
    QCOMPARE(TickerRenderer([] {}).render(text, aboutProfile(*window.picAbout, counter, unloading, {})),
             TickerOutcome::Finished);
    const QImage &image = window.picAbout->image();
    // The picture is 425 x 217 but the window just 424 x 109, so ink may lie inside the image and
    // still be out of sight; it is held against the window's size.
    const QRect client(QPoint(0, 0), window.size());
    QVERIFY(client.contains(inkBounds(image, image.rect())));
    const int line = window.picAbout->lineHeight();
    const QRect credits = inkBounds(image, QRect(0, 0, image.width(), 5 * line));
    const QRect hint = inkBounds(image, QRect(0, 5 * line, image.width(), image.height() - 5 * line));
    QVERIFY(hint.top() >= 6 * line); // one empty line between
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (credits.contains(x, y))
                QVERIFY(qGreen(pixel) == 0 && qBlue(pixel) == 0);
            else if (hint.contains(x, y))
                QVERIFY(qRed(pixel) == 0 && qBlue(pixel) == 0);
        }
    QVERIFY(highestGreen(image, hint) >= 190);
}

void TestPictureBox::aboutWindowFrameAndPicture()
{
    frmAbout window;
    QVERIFY(window.isHidden());
    QVERIFY(window.isWindow());
    const Qt::WindowFlags flags = window.windowFlags();
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(window.size(), QSize(424, 109));
    QCOMPARE(window.minimumSize(), window.maximumSize());
    QCOMPARE(window.picAbout->geometry(), QRect(0, 0, 425, 217));
    QCOMPARE(window.picAbout->currentFont().pointSizeF(), 11.25);
    QVERIFY(window.picAbout->currentFont().bold());

    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QPoint screenCentre = window.screen()->availableGeometry().center();
    // Two pixels of slack take up the rounding when a centre falls between pixels.
    QVERIFY((window.frameGeometry().center() - screenCentre).manhattanLength() <= 2);
}

void TestPictureBox::closeBoxOnlyHides()
{
    // A QPointer turns null when its object is deleted, which lets the test tell hidden from
    // destroyed.
    QPointer<frmAbout> window = new frmAbout;
    // With this attribute an accepted close would delete the window, so surviving it shows that
    // the close was refused.
    window->setAttribute(Qt::WA_DeleteOnClose);
    QSignalSpy clicks(window.data(), &frmAbout::picAboutClicked);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.data()));
    QVERIFY(!window->close());
    // Deferred deletions wait for the event loop, which does not run here, so they are sent by
    // hand; without this the window would seem to survive whatever close() did.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(window);
    QVERIFY(window->isHidden());

    window->show();
    QTest::mouseClick(window->picAbout, Qt::LeftButton);
    QCOMPARE(clicks.count(), 1);

    // Unlike close(), this lets the window go, and the deletion is carried out by the next line at
    // the latest.
    window->closeForGood();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!window);
}

void TestPictureBox::imageHasTheScreensPixels_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QSize>("pixels");
    QTest::newRow("plain screen") << 1.0 << QSize(425, 217);
    QTest::newRow("dense screen") << 2.0 << QSize(850, 434);
}

void TestPictureBox::imageHasTheScreensPixels()
{
    QFETCH(qreal, ratio);
    QFETCH(QSize, pixels);
    QScreen *screen = screenOfRatio(ratio);
    QVERIFY(screen);
    frmAbout window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Moved after being shown, so the box has to change the density of a picture it already has;
    // the retry below processes events until the window reports the new screen.
    window.move(screen->geometry().topLeft() + QPoint(40, 40));
    QTRY_COMPARE(window.screen(), screen);
    // The layout stays in logical pixels; only the image is denser.
    QCOMPARE(window.size(), QSize(424, 109));
    QCOMPARE(window.picAbout->geometry(), QRect(0, 0, 425, 217));
    QCOMPARE(window.picAbout->image().size(), pixels);
    QCOMPARE(window.picAbout->image().devicePixelRatio(), ratio);
}

void TestPictureBox::textIsSharpOnADenseScreen()
{
    PanelWindow dense(screenOfRatio(2));
    QVERIFY(QTest::qWaitForWindowExposed(&dense.window));
    renderPanel(*dense.box, battleText());
    const QImage &image = dense.box->image();
    QCOMPARE(image.size(), QSize(534, 244));
    // At least a quarter of the inked blocks must hold more than one colour; an image drawn at
    // half density and stretched would score 0.
    const double uneven = unevenInkBlocks(image);
    QVERIFY2(uneven >= 0.25, qPrintable(QString::number(uneven)));
    // Line heights stay logical: six lines, as many screen pixels apart as
    // the line height says, twice over.
    const int line = dense.box->lineHeight();
    // Image coordinates are screen pixels, so logical positions are doubled: the sixth line begins
    // at 2 * 5 * line, and the 120 columns are 60 logical ones.
    QVERIFY(inkBounds(image, QRect(0, 2 * 5 * line, 120, 2 * line)).isValid());
    QVERIFY(!inkBounds(image, QRect(0, 2 * 6 * line, image.width(), image.height() - 2 * 6 * line)).isValid());
}

void TestPictureBox::movingToAnotherDensityKeepsTheDrawing_data()
{
    QTest::addColumn<qreal>("from");
    QTest::addColumn<qreal>("to");
    QTest::addColumn<bool>("clearedFirst"); // the box cleared after the typing, before the move
    QTest::newRow("to a dense screen") << 1.0 << 2.0 << false;
    QTest::newRow("to a plain screen") << 2.0 << 1.0 << false;
    QTest::newRow("cleared, to a dense screen") << 1.0 << 2.0 << true;
    QTest::newRow("cleared, to a plain screen") << 2.0 << 1.0 << true;
}

void TestPictureBox::movingToAnotherDensityKeepsTheDrawing()
{
    QFETCH(qreal, from);
    QFETCH(qreal, to);
    QFETCH(bool, clearedFirst);
    QScreen *target = screenOfRatio(to);
    QVERIFY(screenOfRatio(from) && target);
    PanelWindow moving(screenOfRatio(from));
    QVERIFY(QTest::qWaitForWindowExposed(&moving.window));
    QCOMPARE(moving.box->devicePixelRatioF(), from);
    renderPanel(*moving.box, battleText());
    if (clearedFirst)
        moving.box->clear();
    QCOMPARE(moving.box->image().devicePixelRatio(), from);

    // Moved as a user drags a window across: Qt tells the widgets the
    // screen has changed.
    moving.window.move(target->geometry().topLeft() + QPoint(40, 40));
    QTRY_COMPARE(moving.window.screen(), target);
    QCOMPARE(moving.box->devicePixelRatioF(), to);
    QCoreApplication::processEvents();

    // The drawing is there, as dense as the new screen and as sharp as one
    // typed there in the first place; a cleared box stays black.
    const QImage kept = moving.box->image().copy();
    QCOMPARE(kept.devicePixelRatio(), to);
    QCOMPARE(kept.size(), panelSize * to);
    if (clearedFirst) {
        QCOMPARE(inkBounds(kept, kept.rect()), QRect());
    } else {
        // Types the same text on the target screen for comparison. The images must agree in every
        // pixel, which a stretched or shrunk copy of the old one would not.
        PanelWindow typedThere(target);
        QVERIFY(QTest::qWaitForWindowExposed(&typedThere.window));
        renderPanel(*typedThere.box, battleText());
        QCOMPARE(kept, typedThere.box->image());
        QVERIFY(highestGreen(kept, kept.rect()) >= 190);
    }

    // And the window shows it.
    const QImage shown = moving.box->grab().toImage().convertToFormat(kept.format());
    QCOMPARE(shown.size(), kept.size());
    QCOMPARE(shown, kept);
}

int main(int argc, char *argv[])
{
    // Every test runs on the plain screen unless it moves to the dense one.
    // The file is named relative to the working folder: the platform's
    // options are split at colons, and a Windows path's drive has one.
    QTemporaryDir screens(QDir::current().filePath(QStringLiteral("screens-XXXXXX")));
    QFile configuration(screens.filePath(QStringLiteral("screens.json")));
    if (!configuration.open(QIODevice::WriteOnly) || configuration.write(twoScreens) < 0)
        return 1;
    configuration.close();
    const QString configurationName = QDir::current().relativeFilePath(configuration.fileName());
    // Has to be set before the QApplication is made, since the platform is chosen and its options
    // read in that constructor. A ready-made test main would create the application before this
    // line could run.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(configurationName));
    // Needs the configuration file on disk; the temporary folder is removed when main returns,
    // after the application has been destroyed.
    QApplication application(argc, argv);
    TestPictureBox test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_picturebox.moc"
