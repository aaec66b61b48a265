#include "app/presentation/voice/my_voice_screen.h"

#include "app/core/services/toast/toast_util.h"
#include "app/core/services/voice_player/voice_player_service.h"
#include "app/presentation/account/account_widgets.h"
#include "app/presentation/voice/add_voice_sheet.h"
#include "app/presentation/voice/voice_widgets.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/icon_view.h"
#include "app/ui/kit/navigation.h"
#include "app/ui/kit/pull_to_refresh_widget.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace app::voice {

using namespace app::ui;

namespace {

enum Form { cardsForm, spinnerForm, emptyForm, failedForm };

Form formOf(const MyVoiceState &s)
{
    if (s.hasData())
        return cardsForm;
    if (s.isLoading || s.isRefreshing)
        return spinnerForm;
    return s.error ? failedForm : emptyForm;
}

VoiceCard::Look lookOf(const MyVoiceState &s, int index, const PersonalVoiceData &voice)
{
    const bool current = s.currentIndex == index;
    return {.playing = current && s.isPlaying,
            .position = current ? s.currentPlaybackPosition.value_or(0) : 0,
            .deletable = !voice.isSystem()};
}

QCoro::Task<bool> uploadThrough(QPointer<MyVoiceScreen> screen, QString file)
{
    if (!screen)
        co_return false;
    co_return co_await screen->uploadWithProgress(file);
}

QCoro::Task<std::pair<bool, std::optional<QString>>> attemptThrough(QPointer<MyVoiceCubit> cubit, QString file)
{
    if (!cubit)
        co_return std::pair<bool, std::optional<QString>>{false, std::nullopt};
    co_return co_await cubit->uploadVoice(file);
}

QCoro::Task<> stopQuietly(std::shared_ptr<VoicePlayerService> player)
{
    try {
        co_await player->stop();
    } catch (...) {
    }
}

}  // namespace

MyVoiceScreen::MyVoiceScreen(MyVoiceCubit *cubit, QWidget *parent)
    : QWidget(parent), m_cubit(cubit), m_player(cubit->player())
{
    setObjectName(QStringLiteral("MyVoiceScreen"));
    auto *add = new GlyphButton(Glyph::plus, QStringLiteral("添加音频"), 36);
    add->setObjectName(QStringLiteral("addVoiceButton"));
    add->setLook(Glyph::plus, Qt::transparent, QColor::fromRgba(palette::titleText));
    m_add = add;
    connect(add, &QAbstractButton::clicked, this, &MyVoiceScreen::openAddSheet);

    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_refresh = new PullToRefreshWidget(m_scroll, {.onRefresh = [this]() -> QCoro::Task<> {
                                                       // Not awaited: the reload shows through the state.
                                                       if (m_cubit)
                                                           m_cubit->refresh();
                                                       co_return;
                                                   },
                                                   .onLoading = [this]() -> QCoro::Task<> {
                                                       m_refresh->controller()->loadNoData();
                                                       co_return;
                                                   }});

    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new CustomNavigationBar({.title = QStringLiteral("我的声音"), .rightView = add,
                                               .backButtonType = BackButtonType::circle}));
    column->addWidget(m_refresh, 1);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new CustomBgView(page, QStringLiteral("assets/images/page_bg.png"), QColor::fromRgba(palette::webPageBackground)));

    connect(m_cubit, &StateHolder::changed, this, &MyVoiceScreen::render);
    render();
    m_cubit->loadVoiceList(true);
}

MyVoiceScreen::~MyVoiceScreen()
{
    if (m_player)
        stopQuietly(m_player);
}

void MyVoiceScreen::render()
{
    if (!m_cubit)
        return;
    const MyVoiceState &s = m_cubit->state();
    const Form form = formOf(s);
    if (form != m_shownForm || (form == cardsForm && s.voices != m_shown) || form == failedForm) {
        rebuild(s);
        return;
    }
    for (int i = 0; i < m_cards.size(); ++i)
        m_cards.at(i)->setLook(lookOf(s, i, s.voices->at(i)));
}

void MyVoiceScreen::rebuild(const MyVoiceState &s)
{
    const Form form = formOf(s);
    m_shownForm = form;
    m_shown = s.voices;
    m_cards.clear();
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 24);
    column->setSpacing(12);
    switch (form) {
    case cardsForm:
        for (int i = 0; i < s.voices->size(); ++i) {
            const PersonalVoiceData &voice = s.voices->at(i);
            auto *card = new VoiceCard(voice, lookOf(s, i, voice));
            connect(card, &VoiceCard::tapped, this, [this, i] {
                if (m_cubit)
                    m_cubit->toggleVoicePlayback(i);
            });
            connect(card, &VoiceCard::playTapped, this, [this, i] {
                if (m_cubit)
                    m_cubit->toggleVoicePlayback(i);
            });
            connect(card, &VoiceCard::deleteTapped, this, [this, i] { confirmDelete(i); });
            m_cards.append(card);
            column->addWidget(card);
        }
        column->addStretch();
        break;
    case spinnerForm: {
        auto *spinner = new CircularProgress;
        spinner->setObjectName(QStringLiteral("voicesSpinner"));
        column->addStretch();
        column->addWidget(spinner, 0, Qt::AlignCenter);
        column->addStretch();
        break;
    }
    case emptyForm: {
        auto *empty = emptyVoicesView();
        empty->setFixedHeight(200);
        column->addStretch();
        column->addWidget(empty);
        column->addStretch(2);
        break;
    }
    case failedForm:
        column->addStretch();
        column->addWidget(failedVoicesView(*s.error, [this] {
            if (m_cubit)
                m_cubit->loadVoiceList(true);
        }));
        column->addStretch(2);
        break;
    }
    m_scroll->setWidget(content);  // deletes the previous content
    m_content = content;
}

QCoro::Task<> MyVoiceScreen::confirmDelete(int index)
{
    QPointer<MyVoiceScreen> self(this);
    const bool yes = co_await account::askConfirmation({.title = QStringLiteral("确认删除"),
                                                        .message = QStringLiteral("删除后不可恢复，是否继续？"),
                                                        .confirmText = QStringLiteral("删除"),
                                                        .danger = true});
    if (!yes || !self || !self->m_cubit)
        co_return;
    const bool deleted = co_await self->m_cubit->deleteVoice(index);
    if (deleted)
        ToastUtil::showSuccess(QStringLiteral("删除成功"));
}

void MyVoiceScreen::openAddSheet()
{
    QPointer<MyVoiceScreen> self(this);
    showAddVoiceSheet([self](QString file) { return uploadThrough(self, std::move(file)); });
}

QCoro::Task<bool> MyVoiceScreen::uploadWithProgress(QString file)
{
    QPointer<MyVoiceCubit> cubit = m_cubit;
    const UploadAttempt attempt = [cubit](QString path) { return attemptThrough(cubit, std::move(path)); };
    co_return co_await showUploadDialog(attempt, file);
}

void addVoiceRoutes(const std::function<void(const QString &, AppRouter::Builder)> &replace)
{
    replace(QStringLiteral("/my_voice"), [](const RouteState &, RouteScope &scope) -> QWidget * {
        return new MyVoiceScreen(scope.own(makeMyVoiceCubit()));
    });
}

}  // namespace app::voice
