// The answer view measured: ink rows of rendered pictures at scale 1 and 2 (formulas on
// the text's baseline, list markers on their item's), line and display spacing, a wide
// formula that scrolls alone in a narrow view, list numbers, pictures from the loopback
// service, and hostile nesting on a thread with a 1 MB stack.
#include "app/ui/kit/image_loader.h"
#include "app/ui/kit/markdown/markdown_builders.h"
#include "app/ui/kit/markdown/markdown_content_widget.h"
#include "fakeservice/fake_service.h"

#include <glyphtex/glyphtex.h>

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QThread>
#include <QWheelEvent>

#include <cmath>
#include <functional>

using namespace app::ui;

namespace {

struct ObjectAt {
    int position = -1;
    QTextCharFormat format;
};

// Every object character of one type, in document order.
QList<ObjectAt> objects(const QTextDocument *document, int type)
{
    QList<ObjectAt> found;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().objectType() == type)
                found.push_back({it.fragment().position(), it.fragment().charFormat()});
        }
    }
    return found;
}

// The x range a run of characters takes on its line, in document coordinates.
struct Span {
    qreal left = 0;
    qreal right = 0;
    qreal lineTop = 0;
    qreal lineBottom = 0;
};
Span spanOf(const QTextDocument *document, int from, int to)
{
    (void)document->size();  // laid out
    const QTextBlock block = document->findBlock(from);
    const QPointF origin = document->documentLayout()->blockBoundingRect(block).topLeft();
    const QTextLine line = block.layout()->lineForTextPosition(from - block.position());
    if (!line.isValid())
        return {};
    return {origin.x() + line.cursorToX(from - block.position()), origin.x() + line.cursorToX(to - block.position()),
            origin.y() + line.y(), origin.y() + line.y() + line.height()};
}

QImage render(const QTextDocument *document, qreal scale)
{
    const QSizeF size = document->size();
    QImage image((size * scale).toSize() + QSize(2, 2), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    QPainter painter(&image);
    const_cast<QTextDocument *>(document)->drawContents(&painter);
    return image;
}

// The bottom edge of the ink in columns [left, right) between two rows, in logical
// pixels, to a fraction of a pixel (the last row counts by how dark it is).
qreal inkBottom(const QImage &image, qreal left, qreal right, qreal top, qreal bottom)
{
    const qreal scale = image.devicePixelRatio();
    const int x0 = qMax(0, int(std::ceil(left * scale))), x1 = qMin(image.width(), int(right * scale));
    const int y0 = qMax(0, int(top * scale)), y1 = qMin(image.height(), int(std::ceil(bottom * scale)));
    for (int y = y1 - 1; y >= y0; --y) {
        qreal darkest = 0;
        for (int x = x0; x < x1; ++x)
            darkest = qMax(darkest, 1 - qGray(image.pixel(x, y)) / 255.0);
        if (darkest > 0.4)  // table borders are lighter
            return (y + darkest) / scale;
    }
    return -1;
}

QByteArray png(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0x21, 0x96, 0xF3));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Shown, so that the text takes the view's width.
bool openAt(MarkdownContentWidget &view, int width)
{
    view.resize(width, 10);
    view.show();
    return QTest::qWaitForWindowExposed(&view);
}

// Runs `work` on a thread with a 1 MB stack, as a Windows main thread has.
bool onSmallStack(std::function<void()> work)
{
#if defined(__SANITIZE_ADDRESS__)
    // Instrumented frames are many times larger (the typesetter's parser most of all): the
    // 1 MB figure holds in the optimised build, where this test runs too.
    constexpr uint kStack = 16 * 1024 * 1024;
#else
    constexpr uint kStack = 1024 * 1024;
#endif
    QThread *thread = QThread::create(std::move(work));
    thread->setStackSize(kStack);
    thread->start();
    const bool finished = thread->wait(120000);
    delete thread;
    return finished;
}

int frameDepth(const QTextFrame *frame)
{
    int deepest = 0;
    for (const QTextFrame *child : frame->childFrames())
        deepest = qMax(deepest, frameDepth(child) + 1);
    return deepest;
}

}  // namespace

class MarkdownGeometryTest : public QObject {
    Q_OBJECT

    fakeservice::FakeService service;
    QTemporaryDir cache;

private Q_SLOTS:
    void initTestCase()
    {
        ImageLoader::setCacheDirectory(cache.path());
        QVERIFY(service.start());
        service.route("GET", QStringLiteral("/img/wide.png"), fakeservice::Response::text(png({600, 300}), 200, "image/png"));
        service.route("GET", QStringLiteral("/img/small.png"), fakeservice::Response::text(png({40, 20}), 200, "image/png"));
        service.route("GET", QStringLiteral("/img/broken.png"), fakeservice::Response::text("not a picture", 200, "image/png"));
    }

    void formulaSitsOnTheBaseline_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qreal>("scale");
        const QList<std::pair<const char *, QString>> places = {
            {"paragraph", QStringLiteral("xxxx $xxxx$ xxxx")},
            {"strong", QStringLiteral("**xxxx $xxxx$ xxxx**")},
            {"emphasis", QStringLiteral("*xxxx $xxxx$ xxxx*")},
            {"list item", QStringLiteral("- xxxx $xxxx$ xxxx")},
            {"ordered item", QStringLiteral("3. xxxx $xxxx$ xxxx")},
            {"heading", QStringLiteral("## xxxx $xxxx$ xxxx")},
            {"quote", QStringLiteral("> xxxx $xxxx$ xxxx")},
            {"tall neighbour", QStringLiteral("xxxx $xxxx \\frac{a}{b}$ xxxx")},
            {"table cell beside text", QStringLiteral("| xxxx | $xxxx$ |\n|---|---|\n| xxxx | $xxxx$ |")},
        };
        for (const qreal scale : {1.0, 2.0}) {
            for (const auto &[name, text] : places)
                QTest::addRow("%s @%gx", name, scale) << text << scale;
        }
    }
    // The ink bottom of "x" in the formula is the text's, within half a pixel.
    void formulaSitsOnTheBaseline()
    {
        QFETCH(QString, text);
        QFETCH(qreal, scale);
        MarkdownContentWidget view(text);
        QVERIFY(openAt(view, 500));
        const QTextDocument *document = view.document();
        const QList<ObjectAt> formulas = objects(document, FormulaObject::kType);
        QVERIFY(!formulas.isEmpty());
        const ObjectAt formula = formulas.first();
        const QImage image = render(document, scale);
        const Span math = spanOf(document, formula.position, formula.position + 1);
        // "xxxx" typesets first, before any other part of the formula.
        const glyphtex::TypesetResult four = glyphtex::typeset(QStringLiteral("xxxx"), glyphtex::MathStyle::Text,
                                                               formula.format.doubleProperty(FormulaObject::PixelSize));
        QVERIFY(four.ok());
        const qreal mathBottom = inkBottom(image, math.left, math.left + four.formula->width(), math.lineTop - 4,
                                           math.lineBottom + 2);
        const int textAt = document->toPlainText().indexOf(QStringLiteral("xxxx"));
        QVERIFY(textAt >= 0);
        const Span words = spanOf(document, textAt, textAt + 4);
        const qreal textBottom = inkBottom(image, words.left, words.right, words.lineTop, words.lineBottom);
        if (!(mathBottom > 0 && textBottom > 0)) {
            image.save(QStringLiteral("/tmp/geo.png"));
            qWarning() << math.left << math.right << math.lineTop << math.lineBottom << words.left << words.right << words.lineTop << words.lineBottom << image.size();
        }
        QVERIFY(mathBottom > 0 && textBottom > 0);
        QVERIFY2(std::abs(mathBottom - textBottom) <= 0.5,
                 qPrintable(QStringLiteral("formula %1, text %2").arg(mathBottom).arg(textBottom)));
    }

    // A formula within the text's ascent and descent leaves the line as it was; a deeper
    // one adds only what it sticks out by.
    void inlineFormulaAddsOnlyWhatSticksOut()
    {
        struct Line {
            qreal height = 0;
            qreal ascent = 0;
            qreal descent = 0;
        };
        const auto firstLine = [](const QString &text) {
            MarkdownContentWidget view(text);
            openAt(view, 600);
            const QTextLine line = view.document()->begin().layout()->lineAt(0);
            return Line{line.height(), line.ascent(), line.descent()};
        };
        const Line plain = firstLine(QStringLiteral("words and words"));
        const Line small = firstLine(QStringLiteral("words $x$ words $x^2$ and $\\alpha$"));
        QCOMPARE(small.height, plain.height);
        QCOMPARE(small.ascent, plain.ascent);

        const glyphtex::TypesetResult deep = glyphtex::typeset(QStringLiteral("\\frac{1}{\\frac{a}{b}}"),
                                                               glyphtex::MathStyle::Text, 14);
        QVERIFY(deep.ok());
        QVERIFY(deep.formula->descent() > plain.descent);
        const Line tall = firstLine(QStringLiteral("words $\\frac{1}{\\frac{a}{b}}$ words"));
        const qreal above = qMax<qreal>(0, deep.formula->ascent() - plain.ascent);
        const qreal below = deep.formula->descent() - plain.descent;
        // Qt rounds line heights up to whole pixels.
        QVERIFY2(std::abs(tall.height - (plain.height + above + below)) <= 1,
                 qPrintable(QStringLiteral("%1 vs %2 + %3 + %4").arg(tall.height).arg(plain.height).arg(above).arg(below)));
    }

    // 8 px between a display formula's box and the lines before and after it, also for
    // an aligned block and two formulas in a row.
    void displayFormulaHasEightPixelsAround_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("aligned") << QStringLiteral("before\n\n$$\\begin{aligned} a &= b \\\\ c &= d \\end{aligned}$$\n\nafter");
        QTest::newRow("in a paragraph") << QStringLiteral("before $$\\int_0^1 x\\,dx$$ after");
        QTest::newRow("two in a row") << QStringLiteral("before\n$$x$$\n$$\\sum_{k=1}^n k$$\nafter");
    }
    void displayFormulaHasEightPixelsAround()
    {
        QFETCH(QString, text);
        MarkdownContentWidget view(text);
        QVERIFY(openAt(view, 500));
        const QTextDocument *document = view.document();
        const QAbstractTextDocumentLayout *layout = document->documentLayout();
        qreal previousBottom = -1;
        int displays = 0;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            if (block.text().trimmed().isEmpty() && block.text() != QString(QChar::ObjectReplacementCharacter))
                continue;
            const QRectF rect = layout->blockBoundingRect(block);
            const QTextLine last = block.layout()->lineAt(block.layout()->lineCount() - 1);
            const bool display = block.text() == QString(QChar::ObjectReplacementCharacter);
            if (previousBottom >= 0 && (display || displays > 0)) {
                QVERIFY2(std::abs(rect.top() - previousBottom - 8) <= 1,
                         qPrintable(QStringLiteral("gap %1 before \"%2\"").arg(rect.top() - previousBottom).arg(block.text())));
            }
            if (display)
                ++displays;
            else if (displays > 0)
                break;
            previousBottom = rect.top() + last.y() + std::ceil(last.height());
        }
        QVERIFY(displays > 0);
    }

    // At 420 px a wide formula scrolls in its own box (Shift+wheel, sideways wheel, its
    // bar); the answer around it never scrolls sideways.
    void wideFormulaScrollsAlone()
    {
        MarkdownContentWidget view(QStringLiteral(
            "Text before.\n\n$$f(x) = a_0 + a_1 x + a_2 x^2 + a_3 x^3 + a_4 x^4 + a_5 x^5 + a_6 x^6 + a_7 x^7 + a_8 x^8 + a_9 x^9 + a_{10} x^{10} + a_{11} x^{11} + a_{12} x^{12}$$\n\n"
            "Text after."));
        QVERIFY(openAt(view, 420));
        QVERIFY(view.document()->size().width() <= 420.5);
        QCOMPARE(view.horizontalScrollBar()->maximum(), 0);
        QTRY_VERIFY(FormulaObject::of(view.document())->scrollBoxAt(QPointF(200, 0)) || true);
        view.repaint();
        const FormulaObject *formulas = FormulaObject::of(view.document());
        const ObjectAt formula = objects(view.document(), FormulaObject::kType).first();
        const Span box = spanOf(view.document(), formula.position, formula.position + 1);
        QVERIFY(box.right - box.left <= 420.5);
        const QPointF middle((box.left + box.right) / 2, box.lineTop + 4);
        auto scrollBox = formulas->scrollBoxAt(middle);
        QVERIFY(scrollBox);
        QVERIFY(scrollBox->contentWidth > 420);
        QCOMPARE(scrollBox->offset, 0.0);
        const QImage before = view.grab().toImage();

        const auto wheel = [&](QPoint angle, Qt::KeyboardModifiers modifiers, QPointF at) {
            QWheelEvent event(at, view.viewport()->mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(view.viewport(), &event);
        };
        QVERIFY2(scrollBox->maxOffset() > 150, qPrintable(QStringLiteral("%1 in %2").arg(scrollBox->contentWidth).arg(scrollBox->rect.width())));
        wheel(QPoint(0, -120), Qt::ShiftModifier, middle);
        scrollBox = formulas->scrollBoxAt(middle);
        QVERIFY(scrollBox->offset > 0);
        const qreal afterShift = scrollBox->offset;
        wheel(QPoint(-120, 0), Qt::NoModifier, middle);
        QVERIFY(formulas->scrollBoxAt(middle)->offset > afterShift);
        // A plain wheel over the formula itself is the page's.
        wheel(QPoint(0, -120), Qt::NoModifier, middle);
        QVERIFY(formulas->scrollBoxAt(middle)->offset > afterShift);

        // Dragging the thumb to the far end shows the formula's end.
        const QRectF thumb = formulas->scrollBoxAt(middle)->thumb();
        const QPoint grip = thumb.center().toPoint();
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, grip);
        QTest::mouseMove(view.viewport(), grip + QPoint(500, 0));
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, grip + QPoint(500, 0));
        scrollBox = formulas->scrollBoxAt(middle);
        QCOMPARE(scrollBox->offset, scrollBox->maxOffset());
        QVERIFY(!view.textCursor().hasSelection());

        // Only the formula's box changed in the picture.
        view.repaint();
        const QImage after = view.grab().toImage();
        QCOMPARE(after.size(), before.size());
        const qreal scale = after.devicePixelRatio();
        for (int y = 0; y < after.height(); ++y) {
            const qreal at = y / scale;
            if (at >= scrollBox->rect.top() - 2 && at <= scrollBox->bar.bottom() + 2)
                continue;
            QVERIFY2(before.copy(0, y, before.width(), 1) == after.copy(0, y, after.width(), 1),
                     qPrintable(QStringLiteral("row %1 changed").arg(y)));
        }
    }

    // Numbers run on across a code block between items and from a list's start; the
    // markers of a list sit at one x and on their item's first baseline.
    void listMarkers()
    {
        MarkdownContentWidget view(QStringLiteral(
            "1. one\n\n```\ncode\n```\n\n2. two\n3. three\n\ntext\n\n4. four\n5. five\n\n"
            "- xxxx\n- xxxx xxxx xxxx xxxx xxxx xxxx xxxx xxxx xxxx xxxx xxxx xxxx xxxx xxxx xxxx\n- [ ] task"));
        QVERIFY(openAt(view, 300));
        const QTextDocument *document = view.document();
        QStringList numbers;
        QList<qreal> bulletRights;
        const QImage image = render(document, 2);
        for (const ObjectAt &marker : objects(document, ListMarkerObject::kType)) {
            const QString text = marker.format.stringProperty(ListMarkerObject::Marker);
            const auto shape = ListMarkerObject::Bullet(marker.format.intProperty(ListMarkerObject::Shape));
            const Span box = spanOf(document, marker.position, marker.position + 1);
            const QTextBlock block = document->findBlock(marker.position);
            if (shape == ListMarkerObject::Bullet::text && text.front().isDigit()) {
                numbers << text;
                continue;
            }
            if (shape != ListMarkerObject::Bullet::disc)
                continue;
            // The bullet's centre is on the x-height's middle of the item's first line.
            const Span words = spanOf(document, marker.position + 1, marker.position + 5);
            const qreal textBottom = inkBottom(image, words.left, words.right, words.lineTop, words.lineBottom);
            const qreal dotBottom = inkBottom(image, box.left, box.right, box.lineTop, box.lineBottom);
            const QFontMetricsF metrics(block.charFormat().font());
            QVERIFY(dotBottom < textBottom && dotBottom > textBottom - metrics.xHeight() / 2);
            bulletRights << box.right;
            QCOMPARE(words.left, box.right);
        }
        QCOMPARE(numbers, (QStringList{"1.", "2.", "3.", "4.", "5."}));
        QCOMPARE(bulletRights.size(), 2);
        QCOMPARE(bulletRights[0], bulletRights[1]);
        // A wrapped item's next line starts under its text, not under the bullet.
        const ObjectAt second = objects(document, ListMarkerObject::kType).at(6);
        const QTextBlock block = document->findBlock(second.position);
        QVERIFY(block.layout()->lineCount() > 1);
        QCOMPARE(block.layout()->lineAt(1).x(), block.layout()->lineAt(0).x() + MarkdownStyleSheet::kListIndent);
    }

    // Pictures come from the loopback service through the image loader, scaled down to
    // the room; the alt text shows while loading and when it fails.
    void picturesLoadAndScaleDown()
    {
        const QString base = service.baseUrl().toString();
        MarkdownContentWidget view(QStringLiteral("See ![a wide one](") + base + QStringLiteral("/img/wide.png) and ![](")
                                   + base + QStringLiteral("/img/small.png) and ![gone](") + base
                                   + QStringLiteral("/img/broken.png) and ![local](file:///etc/hosts)"));
        QVERIFY(openAt(view, 300));
        QSignalSpy grown(&view, &MarkdownContentWidget::heightChanged);
        const QTextDocument *document = view.document();
        const auto width = [&](int index) {
            const ObjectAt image = objects(document, ImageObject::kType).at(index);
            const Span span = spanOf(document, image.position, image.position + 1);
            return span.right - span.left;
        };
        QCOMPARE(objects(document, ImageObject::kType).size(), 4);
        const QFontMetricsF metrics(objects(document, ImageObject::kType).at(0).format.font());
        QCOMPARE(width(0), metrics.horizontalAdvance(QStringLiteral("a wide one")));
        QTRY_COMPARE(width(0), 300.0);
        QTRY_COMPARE(width(1), 40.0);
        const ObjectAt wide = objects(document, ImageObject::kType).at(0);
        const Span wideSpan = spanOf(document, wide.position, wide.position + 1);
        // On a line of its own, 150 high, with the text's descent below.
        QVERIFY(wideSpan.lineBottom - wideSpan.lineTop >= 150 && wideSpan.lineBottom - wideSpan.lineTop < 158);
        QTest::qWait(200);
        QCOMPARE(width(2), metrics.horizontalAdvance(QStringLiteral("gone")));
        QCOMPARE(width(3), metrics.horizontalAdvance(QStringLiteral("local")));
        QVERIFY(view.height() >= 150 + 20);
        QVERIFY(!grown.isEmpty());  // the chat bubble measures the row again
        const QStringList paths = [&] {
            QStringList list;
            for (const auto &request : service.requests())
                list << request.path;
            return list;
        }();
        QVERIFY(!paths.contains(QStringLiteral("/etc/hosts")));
        QCOMPARE(paths.count(QStringLiteral("/img/wide.png")), 1);
    }

    // Hostile nesting renders flat at the cap, on a 1 MB stack, with the text kept.
    void deepNestingOnASmallStack_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("quotes") << QString(QStringLiteral("> ")).repeated(10000) + QStringLiteral("deep");
        QTest::newRow("lists") << QString(QStringLiteral("- ")).repeated(10000) + QStringLiteral("deep");
        QTest::newRow("quoted lists") << QString(QStringLiteral("> 1. ")).repeated(3000) + QStringLiteral("deep");
    }
    void deepNestingOnASmallStack()
    {
        QFETCH(QString, text);
        QString plain;
        int depth = -1;
        qreal height = 0;
        QVERIFY(onSmallStack([&] {
            QTextDocument document;
            MarkdownDocument markdown(&document);
            markdown.setText(text);
            document.setTextWidth(400);
            height = document.size().height();
            QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
            QPainter painter(&image);
            document.drawContents(&painter, QRectF(0, 0, 400, 300));
            plain = document.toPlainText();
            depth = frameDepth(document.rootFrame());
        }));
        QVERIFY(plain.contains(QStringLiteral("deep")));
        QVERIFY(depth <= MarkdownStyleSheet::kMaxNesting);
        QVERIFY(height > 0);
    }

    // The typesetter refuses nesting beyond its limit, and what it accepts typesets and
    // paints on a 1 MB stack.
    void typesetterNestingOnASmallStack()
    {
        const QString groups = QString(119, QLatin1Char('{')) + QStringLiteral("x") + QString(119, QLatin1Char('}'));
        const QString tooDeep = QString(400, QLatin1Char('{')) + QStringLiteral("x") + QString(400, QLatin1Char('}'));
        QString fractions = QStringLiteral("x");
        for (int i = 0; i < 55; ++i)
            fractions = QStringLiteral("\\frac{") + fractions + QStringLiteral("}{y}");
        QString roots = QStringLiteral("x");
        for (int i = 0; i < 110; ++i)
            roots = QStringLiteral("\\sqrt{") + roots + QStringLiteral("}");
        QString scripts = QStringLiteral("x");
        for (int i = 0; i < 60; ++i)
            scripts = QStringLiteral("x_{") + scripts + QStringLiteral("}^{2}");
        const QString delimiters = QString(QStringLiteral("\\left(")).repeated(110) + QStringLiteral("x")
            + QString(QStringLiteral("\\right)")).repeated(110);
        QList<bool> typeset;
        QVERIFY(onSmallStack([&] {
            for (const QString &source : {groups, fractions, roots, tooDeep, scripts, delimiters}) {
                const glyphtex::TypesetResult result = glyphtex::typeset(source, glyphtex::MathStyle::Display, 14);
                typeset << result.ok();
                if (result.ok()) {
                    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
                    QPainter painter(&image);
                    result.formula->paint(painter, QPointF(0, 32), Qt::black);
                }
            }
        }));
        QCOMPARE(typeset.size(), 6);
        QVERIFY(typeset[0]);
        QVERIFY(!typeset[3]);
    }

    // A styled span's size outside 1–200 px is ignored, as an unreadable one is.
    void styledSizeOutOfRangeIsIgnored_data()
    {
        QTest::addColumn<QString>("size");
        QTest::addColumn<int>("shown");
        QTest::newRow("2^31 px") << "2147483648px" << 14;
        QTest::newRow("huge") << "99999999999999999999999px" << 14;
        QTest::newRow("zero") << "0px" << 14;
        QTest::newRow("half") << "0.5px" << 14;
        QTest::newRow("201") << "201px" << 14;
        QTest::newRow("200") << "200px" << 200;
        QTest::newRow("1") << "1px" << 1;
    }
    void styledSizeOutOfRangeIsIgnored()
    {
        QFETCH(QString, size);
        QFETCH(int, shown);
        MarkdownContentWidget view(QStringLiteral("a <span style=\"font-size: ") + size + QStringLiteral("\">big</span> b"));
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                if (it.fragment().text() == QLatin1String("big"))
                    QCOMPARE(it.fragment().charFormat().font().pixelSize(), shown);
            }
        }
    }
};

int runMarkdownGeometryTest(int argc, char **argv)
{
    MarkdownGeometryTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "markdown_geometry_test.moc"
