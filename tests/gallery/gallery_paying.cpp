// The creating and paying screens: the invite scanner's states, the empty-avatar
// form and its success dialog, the pay sheet for both kinds, and the membership view
// active, expired and failed.

#include "tests/gallery/gallery.h"

#include "app/core/network/http_client.h"
#include "app/core/services/permission/permission_backend.h"
#include "app/core/utils/signal_wait.h"
#include "app/data/repositories/payment_repository.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/data/repositories/platform_avatar_repository.h"
#include "app/presentation/paying/create_empty_avatar_screen.h"
#include "app/presentation/paying/member_screen.h"
#include "app/presentation/paying/pay_view.h"
#include "app/presentation/paying/qr_scan_screen.h"

#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

using namespace app;

namespace gallery_paying {

// Puts the invite scanner, the avatar form, the pay sheet and the membership view into fixed
// states and registers them as gallery entries. Most helpers build a cubit over repositories whose
// client points at a local port where no service is expected, then emit a state or fill the
// fields. The scanner works differently: it swaps the current permission backend and camera maker,
// which are shared settings, before it builds the screen. Each scanner entry therefore sets both
// again instead of relying on what an earlier one left.
std::shared_ptr<HttpClient> idleClient() { return std::make_shared<HttpClient>(QStringLiteral("http://127.0.0.1:9/api/v2")); }

// Answers permission requests as told; none: refuses after a pause.
class GalleryPermissions : public PermissionBackend {
public:
    explicit GalleryPermissions(std::optional<PermissionStatus> answer) : m_answer(answer) {}
    QCoro::Task<PermissionStatus> status(Permission) override
    {
        // An empty optional never equals a value, so an undecided answer reads as denied here,
        // just like a refusal. The two differ only in how long request takes.
        co_return m_answer == PermissionStatus::granted ? PermissionStatus::granted : PermissionStatus::denied;
    }
    // A given answer is returned without waiting. With none, the 300 ms timeout holds the request
    // open, which is the time in which the scanner can be pictured while still checking.
    QCoro::Task<PermissionStatus> request(Permission) override
    {
        // Long enough for the picture, short enough not to hold the next entry's request.
        if (!m_answer)
            co_await waitForSignal<QObject>(nullptr, &QObject::destroyed, std::chrono::milliseconds(300));
        co_return m_answer.value_or(PermissionStatus::denied);
    }
    // Returns no pairs at all, so a screen that depends on asking for several permissions together
    // cannot be shown with this backend.
    QCoro::Task<QList<std::pair<Permission, PermissionStatus>>> requestAll(QList<Permission>) override { co_return {}; }

private:
    // nullopt means the question is still open, not that it was refused.
    std::optional<PermissionStatus> m_answer;
};

// A stand-in camera picture: a dim desk under the frame.
class StillCamera : public QrCodeSource {
public:
    // The background is painted from the palette, which needs autoFillBackground. The gradient
    // runs over a fixed 800 units, slightly more than the 760 high phone entries, so it does not
    // repeat or end early there.
    QWidget *createPreview(QWidget *parent) override
    {
        auto *view = new QWidget(parent);
        view->setAutoFillBackground(true);
        QPalette pal = view->palette();
        QLinearGradient wash(0, 0, 0, 800);
        wash.setColorAt(0, QColor(0x3A, 0x40, 0x48));
        wash.setColorAt(1, QColor(0x1C, 0x1F, 0x24));
        pal.setBrush(QPalette::Window, wash);
        view->setPalette(pal);
        // Handed over hidden, so the user of the preview decides when it appears.
        view->hide();
        return view;
    }
    // Starting and stopping do nothing and no code is ever reported, so the scanner stays on its
    // waiting picture.
    void start() override {}
    void stop() override {}
};

// The backend and the maker must be in place before the cubit and screen are made, so that neither
// can pick up the settings of the previous entry.
QWidget *scanner(std::optional<PermissionStatus> answer, bool camera)
{
    PermissionBackend::setCurrent(std::make_shared<GalleryPermissions>(answer));
    // An empty maker stands for a device without a camera. It has to be set explicitly, or a
    // StillCamera maker from an earlier entry would remain.
    QrCodeSource::setCurrent(camera ? QrCodeSource::Maker([] { return std::make_unique<StillCamera>(); })
                                    : QrCodeSource::Maker());
    return new QRScanScreen(new QRScanCubit);
}

CreateEmptyAvatarCubit *formCubit()
{
    return new CreateEmptyAvatarCubit(std::make_shared<PlatformAvatarRepositoryImpl>(idleClient()),
                                      std::make_shared<PaymentRepository>(idleClient()),
                                      std::make_shared<PersonalityUserAvatarRepositoryImpl>(idleClient()));
}

// The texts go in through the real fields, so the screen reacts as it does to typing.
QWidget *form(const QString &name, const QString &description, bool submitting)
{
    CreateEmptyAvatarCubit *cubit = formCubit();
    auto *screen = new CreateEmptyAvatarScreen(QStringLiteral("MIRELO2026"), std::nullopt, cubit);
    screen->nameField()->setText(name);
    screen->descriptionField()->setPlainText(description);
    if (submitting) {
        // The state is copied after the fields are filled, so anything the texts changed in it is
        // kept and only the submitting flag differs.
        CreateEmptyAvatarState s = cubit->state();
        s.isSubmitting = true;
        cubit->emit(s);
    }
    return screen;
}

// A dialog-sized view on the barrier colour, as the window shows it.
QWidget *onBarrier(QWidget *content, QSize size)
{
    auto *page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, QColor(0x8A, 0x8A, 0x8A));
    page->setPalette(pal);
    auto *layout = new QVBoxLayout(page);
    // The fixed size together with the centred alignment keeps the content at dialog size;
    // otherwise the layout could stretch or squeeze it.
    content->setFixedSize(size);
    layout->addWidget(content, 0, Qt::AlignCenter);
    return page;
}

QWidget *paySheet(PaymentType type, bool submitting)
{
    auto *cubit = new PayCubit(std::make_shared<PaymentRepository>(idleClient()), nullptr);
    // Status and flag are changed together, and before the view is built, so the sheet starts out
    // in the submitting state.
    if (submitting)
        cubit->emit(cubit->state().copyWith({.status = PayStatus::pending, .isSubmitting = true}));
    return onBarrier(new PayView({.type = type, .avatarCode = QStringLiteral("AV1001")}, cubit), {PayView::kWidth, PayView::kHeight});
}

// The given state replaces the cubit's own as a whole before the screen is made, so members an
// entry leaves out have their MemberState defaults.
QWidget *member(const MemberState &state)
{
    auto *cubit = new MemberCubit(std::make_shared<PlatformAvatarRepositoryImpl>(idleClient()));
    cubit->emit(state);
    return new MemberScreen(QStringLiteral("AV1001"), cubit);
}

const bool payingEntries = [] {
    const QSize phone(400, 760);
    // This picture has to fall inside the 300 ms pause of the open request, hence 60 here against
    // 600 for the entries that show a settled scanner.
    gallery::add("paying", "scanner_checking", phone, [] { return scanner(std::nullopt, true); }, 60);
    gallery::add("paying", "scanner_ready", phone, [] { return scanner(PermissionStatus::granted, true); }, 600);
    gallery::add("paying", "scanner_no_camera", phone, [] { return scanner(PermissionStatus::granted, false); }, 600);
    gallery::add("paying", "scanner_refused", phone, [] { return scanner(PermissionStatus::denied, true); }, 600);
    gallery::add("paying", "form_empty", phone, [] { return form({}, {}, false); }, 30);
    gallery::add("paying", "form_valid", phone, [] {
        return form(QStringLiteral("小橘"), QStringLiteral("我的橘猫傲娇毒舌看不起人类，") + gallery::longChinese(), false);
    }, 30);
    gallery::add("paying", "form_english", phone, [] { return form(QStringLiteral("CoachYan"), gallery::longEnglish(), false); }, 30);
    gallery::add("paying", "form_submitting", phone,
                 [] { return form(QStringLiteral("严教练"), QStringLiteral("帮我回怼杠精的毒舌律师"), true); }, 30);
    gallery::add("paying", "success_dialog", {500, 400}, [] {
        return onBarrier(new AvatarCreatedDialog(formCubit(), QStringLiteral("PO1")),
                         {AvatarCreatedDialog::kWidth, AvatarCreatedDialog::kHeight});
    });
    gallery::add("paying", "pay_create", {600, 720}, [] { return paySheet(PaymentType::createAvatar, false); });
    gallery::add("paying", "pay_renewal", {600, 720}, [] { return paySheet(PaymentType::memberSubscription, false); });
    gallery::add("paying", "pay_submitting", {600, 720}, [] { return paySheet(PaymentType::createAvatar, true); }, 30);
    const QSize dialog(MemberScreen::kDialogWidth, MemberScreen::kDialogHeight);
    // isExpired is left at its default, and the expired entry sets it explicitly: the state
    // carries the flag separately from the date. Designated initializers must keep the declaration
    // order of MemberState.
    gallery::add("paying", "member_active", dialog, [] {
        return member({.expiryDate = QDateTime(QDate(2027, 3, 1), QTime(0, 0)), .memberLevel = QStringLiteral("尊贵的年会员"),
                       .hasDetail = true});
    });
    gallery::add("paying", "member_expired", dialog, [] {
        return member({.isExpired = true, .expiryDate = QDateTime(QDate(2025, 3, 1), QTime(0, 0)),
                       .memberLevel = QStringLiteral("普通会员"), .hasDetail = true});
    });
    // Only the error is given; hasDetail is left out, so this is a failure with no details loaded
    // before it.
    gallery::add("paying", "member_failed", dialog, [] { return member({.error = QStringLiteral("ErrorData(code: 500)")}); });
    gallery::add("paying", "member_tall", {400, 1500}, [] {
        return member({.expiryDate = QDateTime(QDate(2027, 12, 31), QTime(0, 0)), .hasDetail = true});
    });
    return true;
}();

}  // namespace gallery_paying
