// Renders every registered gallery entry to build/gallery/<area>/<name>@<scale>x.png and,
// at scale 1, one contact sheet per area of the views rendered (build/gallery/<area>.png).

#include "tests/gallery/gallery.h"

#include "app/core/services/toast/toast_overlay_host.h"
#include "app/core/storage/kv_storage.h"
#include "app/core/storage/storage_factory.h"
#include "app/ui/kit/privacy_policy_dialog.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/focus_trap.h"
#include "app/ui/kit/image_loader.h"
#include "fakeservice/fake_service.h"
#include "tests/chatpage/signed_in_app.h"
#include "tests/support/focus_walk.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLayout>
#include <QMap>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTemporaryDir>
#include <QWidget>

#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

namespace gallery {
namespace {

// The shown scroll bars of `view` that a style sheet turned back into the platform's bar
// with arrow buttons (the kit's thin bar has none), named by their scroll area.
QStringList arrowedScrollBars(QWidget *view)
{
    QStringList found;
    for (QScrollBar *bar : view->findChildren<QScrollBar *>()) {
        if (!bar->isVisibleTo(view) || bar->minimum() == bar->maximum())
            continue;
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = bar->orientation();
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->sliderPosition();
        option.sliderValue = bar->value();
        option.singleStep = bar->singleStep();
        option.pageStep = bar->pageStep();
        option.subControls = QStyle::SC_All;
        if (bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, bar).isEmpty())
            continue;
        QWidget *owner = bar->parentWidget();
        while (owner && owner->parentWidget() && !qobject_cast<QAbstractScrollArea *>(owner))
            owner = owner->parentWidget();
        const QString name = owner && !owner->accessibleName().isEmpty() ? owner->accessibleName()
                             : owner                                      ? QString::fromLatin1(owner->metaObject()->className())
                                                                          : QStringLiteral("?");
        found << name;
    }
    return found;
}

std::vector<Entry> &entries()
{
    static std::vector<Entry> all;
    return all;
}

fakeservice::FakeService *g_images = nullptr;

QByteArray pictureBytes(QColor a, QColor b, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    p.fillRect(image.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(255, 255, 255, 200));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(size.width() / 2.0, size.height() * 0.4), size.width() * 0.18, size.width() * 0.18);
    p.drawEllipse(QPointF(size.width() / 2.0, size.height() * 1.0), size.width() * 0.35, size.height() * 0.38);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void servePictures(fakeservice::FakeService &service)
{
    const QList<std::pair<QColor, QColor>> colours = {
        {QColor(0xFF8A65), QColor(0xF06292)}, {QColor(0x4FC3F7), QColor(0x3949AB)},
        {QColor(0xAED581), QColor(0x00897B)}, {QColor(0xFFD54F), QColor(0xFB8C00)},
        {QColor(0xBA68C8), QColor(0x5E35B1)}, {QColor(0x90A4AE), QColor(0x37474F)},
        {QColor(0xF48FB1), QColor(0xAD1457)}, {QColor(0x80DEEA), QColor(0x00838F)},
        {QColor(0xFFAB91), QColor(0xD84315)}};
    for (int i = 0; i < colours.size(); ++i) {
        const QByteArray png = pictureBytes(colours[i].first, colours[i].second, {256, 256});
        service.route("GET", QStringLiteral("/img/p%1.png").arg(i), fakeservice::Response::text(png, 200, "image/png"));
    }
    service.route("GET", QStringLiteral("/img/wide.png"),
                  fakeservice::Response::text(pictureBytes(QColor(0x4FC3F7), QColor(0xAED581), {480, 240}), 200,
                                              "image/png"));
    service.route("GET", QStringLiteral("/img/broken.png"),
                  fakeservice::Response::text("not a picture", 200, "image/png"));
    fakeservice::Response slow = fakeservice::Response::text("", 200, "image/png");
    slow.stall = true;
    service.route("GET", QStringLiteral("/img/slow.png"), slow);
}

void contactSheet(const QString &area, const QList<std::pair<QString, QImage>> &shots, const QString &outDir)
{
    constexpr int margin = 16, label = 22, maxRowWidth = 1800;
    int x = margin, y = margin, rowHeight = 0, width = 0;
    struct Placed {
        QPoint at;
        int index;
    };
    std::vector<Placed> placed;
    for (int i = 0; i < shots.size(); ++i) {
        const QSize s = shots[i].second.size() / shots[i].second.devicePixelRatio();
        const int w = std::max(s.width(), 160);
        if (x > margin && x + w > maxRowWidth) {
            x = margin;
            y += rowHeight + margin;
            rowHeight = 0;
        }
        placed.push_back({QPoint(x, y), i});
        x += w + margin;
        width = std::max(width, x);
        rowHeight = std::max(rowHeight, s.height() + label);
    }
    QImage sheet(std::max(width, 200), y + rowHeight + margin, QImage::Format_RGB32);
    sheet.fill(QColor(0x60, 0x64, 0x6B));
    QPainter p(&sheet);
    p.setFont(app::ui::AppFonts::inter(12, 500));
    for (const Placed &pl : placed) {
        const auto &[name, image] = shots[pl.index];
        p.setPen(Qt::white);
        p.drawText(QRect(pl.at.x(), pl.at.y(), 600, label - 4), Qt::AlignLeft | Qt::AlignVCenter, name);
        QImage one = image;
        p.drawImage(QRectF(QPointF(pl.at.x(), pl.at.y() + label), QSizeF(one.size()) / one.devicePixelRatio()), one);
    }
    p.end();
    sheet.save(outDir + u'/' + area + QStringLiteral(".png"));
}

}  // namespace

bool add(QString area, QString name, QSize size, std::function<QWidget *()> make, int settleMs)
{
    entries().push_back({std::move(area), std::move(name), size, std::move(make), settleMs});
    return true;
}

bool addWhenReady(QString area, QString name, QSize size, std::function<QWidget *()> make,
                  std::function<bool(QWidget *)> ready, int settleMs)
{
    entries().push_back({std::move(area), std::move(name), size, std::move(make), settleMs, std::move(ready)});
    return true;
}

bool keyboardOnFirst(QWidget *view, const char *className, std::initializer_list<int> keys)
{
    QWidget *control = nullptr;
    for (QWidget *w : view->findChildren<QWidget *>()) {
        if (w->inherits(className) && w->isVisible()) {
            control = w;
            break;
        }
    }
    if (!control)
        return false;
    QApplication::setActiveWindow(control->window());
    control->window()->setAttribute(Qt::WA_KeyboardFocusChange, true);
    control->setFocus(Qt::TabFocusReason);
    for (int key : keys)
        QTest::keyClick(control, Qt::Key(key));
    return control->hasFocus();
}

QString longChinese()
{
    return QStringLiteral("这是一段很长很长的中文文字，用来检查省略号、换行和对齐是否正确，分身会一直说下去直到没有空间为止");
}

QString longEnglish()
{
    return QStringLiteral("A very long English sentence that keeps going to check elision, wrapping and alignment everywhere");
}

QString imageUrl(const QString &name)
{
    return g_images ? g_images->baseUrl().toString() + QStringLiteral("/img/") + name + QStringLiteral(".png")
                    : QString();
}

QString stallingService(std::initializer_list<std::pair<const char *, const char *>> routes)
{
    auto *service = new fakeservice::FakeService;
    service->start();
    fakeservice::Response never;
    never.stall = true;
    for (const auto &[method, path] : routes) {
        QString pattern = QString::fromLatin1(path);
        if (!pattern.endsWith(QLatin1String("/**"))) {
            service->route(method, pattern, never);
            continue;
        }
        // Any depth: a "*" matches one segment only.
        pattern.chop(1);
        for (int depth = 1; depth <= 10; ++depth, pattern += QStringLiteral("/*"))
            service->route(method, pattern, never);
    }
    return service->baseUrl().toString() + QStringLiteral("/api/v2");
}

// The entry's view made, shown offscreen and settled in its state; null (and named on
// stderr) when it throws or never gets there.
std::unique_ptr<QWidget> makeView(const Entry &entry)
{
    const QString id = entry.area + u'/' + entry.name;
    // A view that throws (made, or on its first show, as the tabs make their pages) is
    // named and the run goes on, so one run lists every such view.
    std::unique_ptr<QWidget> widget;
    try {
        // Toasts the view shows while it is made or settles are pictured with it, placed
        // at once and kept until the picture is taken.
        auto host = std::make_unique<app::ToastOverlayHost>();
        host->setTimings({.slide = std::chrono::milliseconds(0), .hold = std::chrono::minutes(1)});
        host->layout()->setSizeConstraint(QLayout::SetNoConstraint);
        QWidget *content = entry.make();
        host->setContent(content);
        widget = std::move(host);
        widget->setAttribute(Qt::WA_DontShowOnScreen);
        widget->resize(entry.size);
        QElapsedTimer settle;
        settle.start();
        widget->show();
        // Settle times count from the moment the view is in its state.
        qint64 readyAt = entry.ready ? -1 : 0;
        constexpr qint64 kReadyLimitMs = 60'000;
        do {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            if (readyAt < 0 && entry.ready(content))
                readyAt = settle.elapsed();
        } while (readyAt < 0 ? settle.elapsed() < kReadyLimitMs : settle.elapsed() < readyAt + std::max(entry.settleMs, 30));
        if (readyAt < 0) {
            std::fprintf(stderr, "gallery: %s never reached its state\n", qPrintable(id));
            return nullptr;
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "gallery: %s threw: %s\n", qPrintable(id), e.what());
        return nullptr;
    }
    return widget;
}

// The whole view as painted now.
QImage pictureOf(QWidget *view)
{
    QApplication::processEvents();
    return view->grab().toImage();
}

// Walks Tab over every page dialog and layer (a shown overlay that holds the keyboard) of
// the views the filter matches: each stop there must change the picture when the keyboard
// reaches it. Pages without a layer are left to their own tests.
int walkFocus(const QRegularExpression &filter)
{
    QStringList failed;
    int layers = 0, stops = 0;
    for (const Entry &entry : entries()) {
        const QString id = entry.area + u'/' + entry.name;
        if (!filter.match(id).hasMatch())
            continue;
        std::unique_ptr<QWidget> view = makeView(entry);
        if (!view) {
            failed << id;
            continue;
        }
        QApplication::setActiveWindow(view.get());
        view->activateWindow();
        QApplication::processEvents();
        QWidget *layer = app::ui::focusHolderOf(view.get());
        if (!layer)
            continue;
        ++layers;
        // Where the layer puts the keyboard itself (the layer too), else where the first Tab takes it.
        const auto inLayer = [layer](QWidget *w) { return w && (w == layer || layer->isAncestorOf(w)); };
        if (!inLayer(QApplication::focusWidget()))
            QTest::keyClick(layer, Qt::Key_Tab);
        QList<QWidget *> chain;
        if (QWidget *first = QApplication::focusWidget(); inLayer(first)) {
            chain = testing_support::walkTabChain(100);
            if (!chain.contains(first))
                chain.prepend(first);
        }
        view->setAttribute(Qt::WA_KeyboardFocusChange, true);
        // A layer holding the keyboard itself (a busy veil) is no control: nothing to ring.
        chain.removeAll(layer);
        for (QWidget *stop : std::as_const(chain)) {
            ++stops;
            if (QWidget *focus = QApplication::focusWidget())
                focus->clearFocus();
            const QImage before = pictureOf(view.get());
            stop->setFocus(Qt::TabFocusReason);
            if (pictureOf(view.get()) == before) {
                std::fprintf(stderr, "gallery: %s: the Tab stop %s paints nothing\n", qPrintable(id),
                             qPrintable(testing_support::describeWidget(stop)));
                failed << id;
            }
        }
    }
    failed.removeDuplicates();
    std::printf("gallery: walked %d Tab stops over %d page dialogs and layers\n", stops, layers);
    if (!failed.isEmpty()) {
        std::fprintf(stderr, "gallery: %d views have Tab stops that do not show where they are: %s\n", int(failed.size()),
                     qPrintable(failed.join(QStringLiteral(", "))));
        return 1;
    }
    return 0;
}

// The first-run agreement has entries of its own; every other view is pictured after it.
QCoro::Task<> agreeToTerms(bool *done)
{
    const std::shared_ptr<app::KVStorage> storage = co_await app::StorageFactory::create();
    co_await storage->setBool(app::ui::PrivacyPolicyDialog::kAgreedKey, true);
    *done = true;
}

QtMessageHandler g_previousHandler = nullptr;

// The offscreen platform cannot pass size limits or window shapes to a window system and
// says so for every such window; nothing else is dropped.
void quietOffscreen(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg
        && (message == QLatin1String("This plugin does not support propagateSizeHints()")
            || message == QLatin1String("This plugin does not support setting window masks")))
        return;
    g_previousHandler(type, context, message);
}

}  // namespace gallery

int main(int argc, char **argv)
{
    gallery::g_previousHandler = qInstallMessageHandler(gallery::quietOffscreen);
    QApplication application(argc, argv);
    // Pictures come from a server on a new port each run: keep their cache out of the user's.
    QTemporaryDir imageCache;
    app::ui::ImageLoader::setCacheDirectory(imageCache.path());
    app::ui::AppColors::lightTheme().apply(application);

    // Every screen finds in the locator what the app registers, over the sample service with
    // its user signed in, so a view that makes its own holder shows what a user sees.
    QTemporaryDir dataDir;
    fakeservice::FakeService samples;
    if (!chatpagetest::startSamplesSignedIn(samples, dataDir.path())) {
        std::fprintf(stderr, "gallery: the sample service did not start or sign in\n");
        return 1;
    }
    bool agreed = false;
    gallery::agreeToTerms(&agreed);
    while (!agreed)
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);

    fakeservice::FakeService images;
    if (!images.start())
        return 1;
    gallery::g_images = &images;
    gallery::servePictures(images);

    const QString outDir = QString::fromUtf8(MIRELO_GALLERY_DIR);
    // Run once per scale factor (QT_SCALE_FACTOR), so every view paints for its real
    // device pixel ratio; the contact sheets come from the run at scale 1.
    const int scale = int(std::lround(application.devicePixelRatio()));
    // "--focus-walk [pattern]" walks Tab over the views instead of picturing them.
    const bool walk = argc > 1 && qstrcmp(argv[1], "--focus-walk") == 0;
    const int patternAt = walk ? 2 : 1;
    const QRegularExpression filter(argc > patternAt ? QString::fromLocal8Bit(argv[patternAt]) : QStringLiteral("."));
    if (walk)
        return gallery::walkFocus(filter);
    QMap<QString, QList<std::pair<QString, QImage>>> byArea;
    int count = 0;
    QStringList failed;
    for (const gallery::Entry &entry : gallery::entries()) {
        const QString id = entry.area + u'/' + entry.name;
        if (!filter.match(id).hasMatch())
            continue;
        QDir().mkpath(outDir + u'/' + entry.area);
        std::unique_ptr<QWidget> widget = gallery::makeView(entry);
        if (!widget) {
            failed << id;
            continue;
        }
        const QStringList arrowed = gallery::arrowedScrollBars(widget.get());
        if (!arrowed.isEmpty()) {
            std::fprintf(stderr, "gallery: %s shows scroll bars with arrows in: %s\n", qPrintable(id),
                         qPrintable(arrowed.join(QStringLiteral(", "))));
            failed << id;
        }
        const QImage image = widget->grab().toImage();
        const QString file = QStringLiteral("%1/%2/%3@%4x.png").arg(outDir, entry.area, entry.name).arg(scale);
        image.save(file);
        byArea[entry.area].append({entry.name, image});
        ++count;
    }
    if (scale == 1) {
        for (auto it = byArea.cbegin(); it != byArea.cend(); ++it)
            gallery::contactSheet(it.key(), it.value(), outDir);
    }
    std::printf("gallery: %d views at scale %d in %s\n", count, scale, qPrintable(outDir));
    if (!failed.isEmpty()) {
        std::fprintf(stderr, "gallery: %d views could not be made or look broken: %s\n", int(failed.size()),
                     qPrintable(failed.join(QStringLiteral(", "))));
        return 1;
    }
    return 0;
}
