/*
 * Asks the user to accept the agreements before the app goes on, and remembers a yes in the
 * key-value storage. The entry coroutine reads the stored flag, shows the dialog over the app's
 * root widget or joins one already open, waits for its finished signal and then reads the flag
 * again for its result. So the agreeing path must store the flag before it signals. Storage, exit,
 * navigation and start-up work go through a replaceable set of hooks. The dialog signals its end
 * once, even when it is destroyed without an answer.
 */
#include "app/ui/kit/privacy_policy_dialog.h"
#include "app/ui/kit/kit_parts.h"

#include "app/core/config/app_settings.h"
#include "app/core/services/app_initialization_service.h"
#include "app/core/storage/kv_storage.h"
#include "app/core/storage/storage_factory.h"
#include "app/core/utils/page_dialog.h"
#include "app/core/utils/platform_utils.h"
#include "app/routes/app_router.h"
#include "app/routes/route_args.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/focus_trap.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

namespace app::ui {

namespace {

PrivacyPolicyDialog::Hooks defaultHooks()
{
    return {
        .openStorage = [] { return StorageFactory::create(); },
        .exitProcess = [](int code) { QCoreApplication::exit(code); },
        .openLocation = [](const QString &location) {
            // Without a router the link simply does nothing.
            if (AppRouter *router = AppRouter::root())
                router->push(location);
        },
        .initializeApp = [] { AppInitializationService::initializeAll(); },
    };
}

QString agreementLocation(const QString &path, const QString &title)
{
    // The route has to keep this prefix: showOver compares new locations with it to hide the
    // dialog while an agreement is read.
    return routeLocation(QStringLiteral("/custom_webview"),
                         {{QStringLiteral("url"), AppSettings::current().webHost + path},
                          {QStringLiteral("title"), title}});
}

QString colourName(QRgb colour)
{
    // Gives the "#rrggbb" form for the style sheet; the alpha part of the colour is dropped.
    return QColor::fromRgba(colour).name();
}

QLabel *textLabel(const QString &text, int size, QRgb colour, int weight, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(AppFonts::font(size, weight));
    label->setWordWrap(true);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, QColor::fromRgba(colour));
    label->setPalette(colours);
    return label;
}

// The dialog can be destroyed while the storage is being opened or written, hence the QPointer,
// passed by value so that it lives in the coroutine's frame.
QCoro::Task<> agree(QPointer<PrivacyPolicyDialog> dialog)
{
    std::shared_ptr<KVStorage> storage = co_await PrivacyPolicyDialog::hooks().openStorage();
    // Must be complete before finish(): the coroutine waiting in showIfNeeded reads this flag when
    // it wakes and would return false if it were not there yet.
    co_await storage->setBool(PrivacyPolicyDialog::kAgreedKey, true);
    // Start-up work runs before the waiting caller goes on, and also when the dialog is gone by
    // now, since the consent is already stored. The hook may be empty.
    if (PrivacyPolicyDialog::hooks().initializeApp)
        PrivacyPolicyDialog::hooks().initializeApp();
    if (dialog)
        dialog->finish(true);
}

QCoro::Task<> disagree(QPointer<PrivacyPolicyDialog> dialog)
{
    // Answers the waiting caller before the exit is asked for. Nothing is stored, so the question
    // comes again at the next start.
    if (dialog)
        dialog->finish(false);
    PrivacyPolicyDialog::hooks().exitProcess(0);
    co_return;
}

// The dialog lies over the app's pages; a web page opened from it lies over it.
QWidget *dialogHost(QWidget *context)
{
    // The root widget is preferred, so that calls from different pages find the same host and thus
    // the same open dialog; the context's window is the fallback.
    if (QWidget *root = PlatformUtils::rootWidget())
        return root;
    return context ? context->window() : nullptr;
}

}  // namespace

// Names the stored consent. With a different string the old answers are no longer found, and users
// are asked again.
const QString PrivacyPolicyDialog::kAgreedKey = QStringLiteral("privacy_policy_agreed");

PrivacyPolicyDialog::Hooks &PrivacyPolicyDialog::hooks()
{
    // Filled on first use and handed out by reference, so a caller can replace single hooks in
    // place until resetHooks puts the defaults back.
    static Hooks installed = defaultHooks();
    return installed;
}

void PrivacyPolicyDialog::resetHooks()
{
    hooks() = defaultHooks();
}

QString PrivacyPolicyDialog::userAgreementLocation()
{
    return agreementLocation(QStringLiteral("/static-page/user-agreement"), QStringLiteral("用户协议"));
}

QString PrivacyPolicyDialog::privacyPolicyLocation()
{
    return agreementLocation(QStringLiteral("/static-page/privacy-policy"), QStringLiteral("隐私协议"));
}

PrivacyPolicyDialog::PrivacyPolicyDialog(Callback onAgree, Callback onDisagree, QWidget *host) : QWidget(host)
{
    setObjectName(QStringLiteral("PrivacyPolicyDialog"));
    // The close() in finish() thereby also disposes of the dialog; nobody has to delete it.
    setAttribute(Qt::WA_DeleteOnClose);
    // No stop of its own: the keyboard is on its controls, and their keys reach it.
    keepFocusWithin(this);

    m_box = new QWidget(this);
    m_box->setObjectName(QStringLiteral("privacyPolicyBox"));
    // Content 24 from the box's sides, the actions 16.
    auto *column = new QVBoxLayout(m_box);
    column->setContentsMargins(16, 24, 16, 0);
    column->setSpacing(0);
    auto *content = new QVBoxLayout();
    content->setContentsMargins(8, 0, 8, 0);
    content->setSpacing(0);
    column->addLayout(content);
    content->addWidget(textLabel(QStringLiteral("用户协议与隐私政策"), 18, 0xFF000000, 700, m_box));
    content->addSpacing(12);
    content->addWidget(textLabel(QStringLiteral("请仔细阅读并同意以下协议："), 14, palette::stateGrey, 400, m_box));
    content->addSpacing(8);
    auto addLink = [&](const QString &text, const QString &location) {
        QLabel *link = textLabel(text, 14, palette::linkBlue, 400, m_box);
        link->setWordWrap(false);
        link->setCursor(Qt::PointingHandCursor);
        // A stop of its own, as wide as its words: Space or Return opens it as a click does.
        link->setFocusPolicy(Qt::StrongFocus);
        // Drops the bullet before the first space, so "• 《用户协议》" is read out as "《用户协议》".
        link->setAccessibleName(text.section(u' ', 1));
        addFocusRingLayer(link, 3);
        // This property is what makes the label a link: eventFilter opens whatever non-empty
        // location it finds on the widget that was clicked or activated.
        link->setProperty("location", location);
        link->installEventFilter(this);
        content->addWidget(link, 0, Qt::AlignLeft);
    };
    addLink(QStringLiteral("• 《用户协议》"), userAgreementLocation());
    content->addSpacing(4);
    addLink(QStringLiteral("• 《隐私协议》"), privacyPolicyLocation());
    content->addSpacing(12);
    content->addWidget(textLabel(QStringLiteral("如不同意上述协议，将退出应用"), 12, palette::symbolGrey, 400, m_box));
    content->addSpacing(16);

    auto *tickRow = new QHBoxLayout();
    tickRow->setSpacing(4);
    m_tick = new QCheckBox(m_box);
    m_tick->setAccessibleName(QStringLiteral("我已阅读并同意上述协议"));
    tickRow->addWidget(m_tick);
    QLabel *tickText = textLabel(QStringLiteral("我已阅读并同意上述协议"), 14, palette::onSurface, 400, m_box);
    // eventFilter knows the text by this name and lets a click on it turn the tick over, as the
    // check box itself carries no text.
    tickText->setObjectName(QStringLiteral("tickText"));
    tickText->installEventFilter(this);
    tickRow->addWidget(tickText, 1);
    content->addLayout(tickRow);

    auto *actions = new QHBoxLayout();
    actions->setContentsMargins(0, 8, 0, 8);
    actions->setSpacing(8);
    actions->addStretch(1);
    m_disagree = new QPushButton(QStringLiteral("不同意"), m_box);
    m_disagree->setFlat(true);
    m_disagree->setFont(AppFonts::font(14, 500));
    m_disagree->setCursor(Qt::PointingHandCursor);
    m_disagree->setStyleSheet(QStringLiteral("QPushButton{color:%1;border:none;padding:8px 12px;}"
                                             "QPushButton:hover{background:%2;border-radius:4px;}")
                                  .arg(colourName(palette::primary), colourName(palette::pageBackgroundLight)));
    m_agree = new RaisedButton(QStringLiteral("同意"), m_box);
    actions->addWidget(m_disagree);
    actions->addWidget(m_agree);
    column->addLayout(actions);

    connect(m_tick, &QCheckBox::toggled, this, [this](bool ticked) { m_agree->setEnabled(ticked); });
    // toggled comes just on a change, so the state that goes with the initial empty tick has to be
    // set by hand.
    m_agree->setEnabled(false);
    // The callback starts a QCoro task, which runs at once and carries on by itself after the
    // returned task is dropped.
    connect(m_agree, &QPushButton::clicked, this, [onAgree] { onAgree(); });
    connect(m_disagree, &QPushButton::clicked, this, [onDisagree] { onDisagree(); });

    if (host) {
        // The dialog covers its host as a plain child widget in no layout, so it has to watch the
        // host's resizes to keep covering it.
        host->installEventFilter(this);
        setGeometry(host->rect());
    }
    layoutBox();
}

PrivacyPolicyDialog::~PrivacyPolicyDialog()
{
    // When the window takes the dialog down unanswered, this still wakes the coroutine in
    // showIfNeeded, which would otherwise wait forever.
    if (!m_finished)
        Q_EMIT finished(false);
}

QCoro::Task<bool> PrivacyPolicyDialog::showIfNeeded(QWidget *context)
{
    // The context may be destroyed while the storage opens; the guard then reads null and
    // dialogHost copes with that.
    QPointer<QWidget> contextGuard(context);
    std::shared_ptr<KVStorage> storage = co_await hooks().openStorage();
    if (storage->getBool(kAgreedKey).value_or(false))
        co_return true;
    QWidget *host = dialogHost(contextGuard);
    // With nowhere to show the question the result is false, never an assumed consent.
    if (!host)
        co_return false;

    // The result outlives the dialog, which may go with its window.
    auto *result = new PageDialogResult;
    // One dialog at a time: a second call waits for the answer given in the one shown.
    QPointer<PrivacyPolicyDialog> dialog;
    // A dialog that has its answer can remain a child of the host until its deferred deletion.
    // Joining that one would mean waiting for a signal already sent, so it is passed over.
    for (PrivacyPolicyDialog *open : host->findChildren<PrivacyPolicyDialog *>(Qt::FindDirectChildrenOnly)) {
        if (!open->m_finished)
            dialog = open;
    }
    if (!dialog)
        dialog = showOver(host);
    // Each caller has a relay of its own, so one answer wakes all who wait on the same dialog.
    connect(dialog, &PrivacyPolicyDialog::finished, result, [result](bool agreed) {
        result->value = agreed;
        Q_EMIT result->finished();
    });
    co_await qCoro(result, &PageDialogResult::finished);
    // This may be running inside the relay's own signal, where deleting it directly would pull the
    // object from under its emitter.
    result->deleteLater();

    // The storage is the app's one instance: read it again rather than open it after a
    // dialog that went with its window.
    co_return storage->getBool(kAgreedKey).value_or(false);
}

PrivacyPolicyDialog *PrivacyPolicyDialog::showOver(QWidget *host)
{
    // The callbacks are needed before the dialog exists. They share this pointer, which is filled
    // right after the construction and turns null when the dialog goes.
    auto self = std::make_shared<QPointer<PrivacyPolicyDialog>>();
    auto *dialog = new PrivacyPolicyDialog([self] { return agree(*self); }, [self] { return disagree(*self); }, host);
    *self = dialog;
    if (AppRouter *router = AppRouter::root()) {
        // An agreement page opened from the dialog shows over it.
        connect(router, &AppRouter::locationChanged, dialog, [dialog](const QString &location) {
            const bool webPage = location.startsWith(QLatin1String("/custom_webview"));
            // Hiding is not closing, so the dialog survives the visit to the web page with its
            // tick intact and comes back on top afterwards.
            dialog->setVisible(!webPage);
            if (!webPage)
                dialog->raise();
        });
    }
    dialog->show();
    dialog->raise();
    // The keys start on the tick: Space ticks it, Tab goes on to the answers.
    dialog->m_tick->setFocus(Qt::OtherFocusReason);
    return dialog;
}

bool PrivacyPolicyDialog::isTicked() const
{
    return m_tick->isChecked();
}

void PrivacyPolicyDialog::setTicked(bool ticked)
{
    // Goes through the check box, so its toggled signal enables or disables the agree button too.
    m_tick->setChecked(ticked);
}

void PrivacyPolicyDialog::finish(bool agreed)
{
    if (m_finished)
        return;
    // Set before the signal, so neither a second finish() from a slot nor the destructor can send
    // another answer.
    m_finished = true;
    Q_EMIT finished(agreed);
    close();
}

bool PrivacyPolicyDialog::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Serves three kinds of watched widget: the host for its size, the tick text and the links.
    // The host's resize is passed on, since the host needs it as well.
    if (watched == parent() && type == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        layoutBox();
        return QWidget::eventFilter(watched, event);
    }
    const bool clicked = type == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
    if (clicked && watched->objectName() == QLatin1String("tickText")) {
        m_tick->setChecked(!m_tick->isChecked());
        return true;
    }
    // Past this line stands a left click or an activation key. The type is tested before the cast
    // to a key event.
    if (!clicked && (type != QEvent::KeyPress || !isActivationKey(static_cast<QKeyEvent *>(event))))
        return QWidget::eventFilter(watched, event);
    const QString location = watched->property("location").toString();
    // Clicks on the host arrive here too; it carries no location, so they go on unhandled.
    if (location.isEmpty() || !hooks().openLocation)
        return QWidget::eventFilter(watched, event);
    hooks().openLocation(location);
    return true;
}

void PrivacyPolicyDialog::layoutBox()
{
    const int boxWidth = qMax(1, int(width() * 0.8));
    // The width is fixed first because the wrapped labels' height depends on it.
    m_box->setFixedWidth(boxWidth);
    // Falls back to the size hint when the layout reports no height for this width.
    const int boxHeight = m_box->layout()->heightForWidth(boxWidth) > 0 ? m_box->layout()->heightForWidth(boxWidth)
                                                                        : m_box->sizeHint().height();
    // Leaves at least 24 px above and below. On a host of 400 by 800 the box is 320 wide at x = 40
    // and at most 752 high; qMax keeps the limit positive on a tiny host.
    m_box->setFixedHeight(qMin(boxHeight, qMax(1, height() - 48)));
    m_box->move((width() - boxWidth) / 2, (height() - m_box->height()) / 2);
}

void PrivacyPolicyDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor::fromRgba(PageDialog::kBarrierColor));
    QPainterPath box;
    // The white panel is painted here from m_box's geometry, so the box itself needs no
    // background.
    box.addRoundedRect(QRectF(m_box->geometry()), 16, 16);
    painter.fillPath(box, QColor::fromRgba(palette::white));
}

void PrivacyPolicyDialog::keyPressEvent(QKeyEvent *event)
{
    // Neither Esc nor a press outside answers for the user.
    if (event->key() == Qt::Key_Escape)
        return;
    QWidget::keyPressEvent(event);
}

void PrivacyPolicyDialog::mousePressEvent(QMouseEvent *event)
{
    // Stops the press at the dimmed area; ignored, it would travel on to the page that hosts the
    // dialog.
    event->accept();
}

}  // namespace app::ui
