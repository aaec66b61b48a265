/*
 * Builds the voice list page and turns taps into calls on the cubit; state changes come back
 * through render(), which redraws the list from the state alone. Dialogs and uploads can outlast
 * the page, so their coroutines hold guarded pointers and give up when the page or the cubit is
 * gone. The page keeps its own share of the player so that its destructor can still stop it.
 * addVoiceRoutes ties both voice pages to their paths.
 */
#include "app/presentation/voice/my_voice_screen.h"

#include "app/core/services/toast/toast_util.h"
#include "app/core/services/voice_player/voice_player_service.h"
#include "app/presentation/account/account_widgets.h"
#include "app/presentation/voice/add_voice_sheet.h"
#include "app/presentation/voice/edit_voice_screen.h"
#include "app/presentation/voice/voice_widgets.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/icon_view.h"
#include "app/ui/kit/navigation.h"
#include "app/ui/kit/pull_to_refresh_widget.h"

#include <QVBoxLayout>

namespace app::voice {

using namespace app::ui;

namespace {

// The order decides: existing voices win over the flags, so a refresh leaves the cards in place,
// and an error shows only when there are no voices and no load is running.
VoiceListArea::Form formOf(const MyVoiceState &s)
{
    if (s.hasData())
        return VoiceListArea::Form::cards;
    if (s.isLoading || s.isRefreshing)
        return VoiceListArea::Form::spinner;
    return s.error ? VoiceListArea::Form::failed : VoiceListArea::Form::empty;
}

// A free coroutine that takes its pointer by value, so the pointer lives in the coroutine frame. A
// lambda coroutine would read its captures from the lambda object, which may be gone after the
// first suspension.
QCoro::Task<bool> uploadThrough(QPointer<MyVoiceScreen> screen, QString file)
{
    if (!screen)
        co_return false;
    co_return co_await screen->uploadWithProgress(file);
}

QCoro::Task<std::pair<bool, std::optional<QString>>> attemptThrough(QPointer<MyVoiceCubit> cubit, QString file)
{
    // With the cubit gone the attempt fails without a message.
    if (!cubit)
        co_return std::pair<bool, std::optional<QString>>{false, std::nullopt};
    co_return co_await cubit->uploadVoice(file);
}

// Holding the player by value keeps it alive until stop() has finished, after the screen is
// destroyed. Errors are swallowed because no page is left to show them.
QCoro::Task<> stopQuietly(std::shared_ptr<VoicePlayerService> player)
{
    try {
        co_await player->stop();
    } catch (...) {
    }
}

}  // namespace

// The cubit must not be null, as the initialiser already reads its player.
MyVoiceScreen::MyVoiceScreen(MyVoiceCubit *cubit, QWidget *parent)
    : QWidget(parent), m_cubit(cubit), m_player(cubit->player())
{
    setObjectName(QStringLiteral("MyVoiceScreen"));
    auto *add = new GlyphButton(Glyph::plus, QStringLiteral("添加音频"), 36);
    add->setObjectName(QStringLiteral("addVoiceButton"));
    add->setLook(Glyph::plus, Qt::transparent, QColor::fromRgba(palette::titleText));
    m_add = add;
    connect(add, &QAbstractButton::clicked, this, &MyVoiceScreen::openAddSheet);

    m_list = new VoiceListArea([this] {
        if (m_cubit)
            m_cubit->refresh();
    });
    // Tapping a card and tapping its play button do the same thing. The pointer is tested because
    // the route's scope owns the cubit, and it may go before this widget does.
    const auto toggle = [this](int i) {
        if (m_cubit)
            m_cubit->toggleVoicePlayback(i);
    };
    connect(m_list, &VoiceListArea::cardTapped, this, toggle);
    connect(m_list, &VoiceListArea::playTapped, this, toggle);
    connect(m_list, &VoiceListArea::deleteTapped, this, [this](int i) { confirmDelete(i); });
    connect(m_list, &VoiceListArea::retry, this, [this] {
        if (m_cubit)
            m_cubit->loadVoiceList(true);
    });

    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new CustomNavigationBar({.title = QStringLiteral("我的声音"), .rightView = add,
                                               .backButtonType = BackButtonType::circle}));
    column->addWidget(m_list, 1);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new CustomBgView(page, QStringLiteral("assets/images/page_bg.png"), QColor::fromRgba(palette::webPageBackground)));

    // Connected before the load starts, so that the loading state it emits is drawn at once.
    connect(m_cubit, &StateHolder::changed, this, &MyVoiceScreen::render);
    render();
    m_cubit->loadVoiceList(true);
}

MyVoiceScreen::~MyVoiceScreen()
{
    // A player never opened has nothing to stop; opening it here would touch the device.
    if (m_player && (m_player->isReady() || m_player->isPlaying()))
        stopQuietly(m_player);
}

QList<VoiceCard *> MyVoiceScreen::cards() const { return m_list->cards(); }

void MyVoiceScreen::render()
{
    if (!m_cubit)
        return;
    const MyVoiceState &s = m_cubit->state();
    const QList<PersonalVoiceData> voices = s.voices.value_or(QList<PersonalVoiceData>{});
    QList<VoiceCard::Look> looks;
    looks.reserve(voices.size());
    for (int i = 0; i < voices.size(); ++i) {
        // Only the selected card gets a position; the others stand at 0. A paused card keeps its
        // position with `playing` false.
        const bool current = s.currentIndex == i;
        looks.append({.playing = current && s.isPlaying,
                      .position = current ? s.currentPlaybackPosition.value_or(0) : 0,
                      .deletable = !voices.at(i).isSystem()});
    }
    m_list->show(formOf(s), voices, looks, s.error.value_or(QString()));
}

QCoro::Task<> MyVoiceScreen::confirmDelete(int index)
{
    QPointer<MyVoiceScreen> self(this);
    const bool yes = co_await account::askConfirmation({.title = QStringLiteral("确认删除"),
                                                        .message = QStringLiteral("删除后不可恢复，是否继续？"),
                                                        .confirmText = QStringLiteral("删除"),
                                                        .danger = true,
                                                        .irreversible = true});
    // The page may close while the question is open, so both pointers are tested again before the
    // deletion.
    if (!yes || !self || !self->m_cubit)
        co_return;
    const bool deleted = co_await self->m_cubit->deleteVoice(index);
    // deleteVoice shows its own toast when the request fails or the voice can't be deleted, so
    // only success is announced here.
    if (deleted)
        ToastUtil::showSuccess(QStringLiteral("删除成功"));
}

void MyVoiceScreen::openAddSheet()
{
    // The sheet may hand over its file after the page has closed; uploadThrough then returns
    // false.
    QPointer<MyVoiceScreen> self(this);
    showAddVoiceSheet([self](QString file) { return uploadThrough(self, std::move(file)); });
}

QCoro::Task<bool> MyVoiceScreen::uploadWithProgress(QString file)
{
    QPointer<MyVoiceCubit> cubit = m_cubit;
    // The attempt captures the guarded cubit and not `this`, so the dialog can call it more than
    // once, even after the page has gone.
    const UploadAttempt attempt = [cubit](QString path) { return attemptThrough(cubit, std::move(path)); };
    co_return co_await showUploadDialog(attempt, file);
}

void addVoiceRoutes(const std::function<void(const QString &, AppRouter::Builder)> &replace)
{
    replace(QStringLiteral("/my_voice"), [](const RouteState &, RouteScope &scope) -> QWidget * {
        // The scope owns the cubit and the screen only borrows it. EditVoiceScreen below is given
        // none, so it fetches its own and closes it.
        return new MyVoiceScreen(scope.own(makeMyVoiceCubit()));
    });
    replace(QStringLiteral("/edit_voice"), [](const RouteState &, RouteScope &) -> QWidget * { return new EditVoiceScreen; });
}

}  // namespace app::voice
