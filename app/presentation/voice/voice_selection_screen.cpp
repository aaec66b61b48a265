/*
 * Lets the user pick one voice and hands it back to the coroutine that opened the page. Taps on
 * the list go to the holder, its state changes come back through render(), and render() gives the
 * list a form and one look for each voice. The selection belongs to the page and not to the
 * holder, so it survives reloads. pickVoice() ties it together: it opens the page, waits until it
 * is closed, and returns what finished() left behind.
 */
#include "app/presentation/voice/voice_selection_screen.h"

#include "app/core/services/toast/toast_util.h"
#include "app/core/utils/platform_utils.h"
#include "app/presentation/voice/voice_widgets.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/navigation.h"

#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace app::voice {

using namespace app::ui;

VoiceSelectionScreen::VoiceSelectionScreen(VoiceSelectionCubit *cubit, std::optional<AvatarBoundVoiceVO> initialVoice,
                                           QWidget *parent)
    : QWidget(parent), m_cubit(cubit)
{
    setObjectName(QStringLiteral("VoiceSelectionScreen"));
    // As a child, the holder is deleted after the destructor body has run, so close() there still
    // finds it.
    m_cubit->setParent(this);
    // Selected before the list is loaded; the card is marked once a voice with the same id
    // appears.
    if (initialVoice)
        m_selected = voiceOfBound(*initialVoice);
    m_done = new TextAction(QStringLiteral("完成"));
    m_done->setObjectName(QStringLiteral("doneButton"));
    connect(m_done, &QAbstractButton::clicked, this, [this] {
        // Without a choice confirm() shows its toast and the page stays open.
        if (const auto chosen = confirm())
            Q_EMIT finished(chosen);
    });

    m_list = new VoiceListArea([this] {
        // The task is not awaited; its outcome arrives through `changed`.
        if (m_cubit)
            m_cubit->refresh();
    });
    connect(m_list, &VoiceListArea::cardTapped, this, [this](int i) {
        // The tap carries an index, so it is checked against the list as it is now.
        if (!m_cubit || !m_cubit->state().voiceList || i >= m_cubit->state().voiceList->size())
            return;
        m_selected = m_cubit->state().voiceList->at(i);
        // The holder does not know the selection, so no state change would trigger this.
        render();
    });
    connect(m_list, &VoiceListArea::playTapped, this, [this](int i) {
        if (m_cubit)
            m_cubit->toggleVoicePlayback(i);
    });
    connect(m_list, &VoiceListArea::retry, this, [this] {
        // Asks for the loading state, which replaces the error with the spinner, whereas a pull
        // keeps existing cards.
        if (m_cubit)
            m_cubit->loadVoiceList(true);
    });

    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new CustomNavigationBar({.title = QStringLiteral("选择音色"), .rightView = m_done,
                                               .onBack = [this] { Q_EMIT finished(std::nullopt); },
                                               .backButtonType = BackButtonType::circle}));
    column->addWidget(m_list, 1);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new CustomBgView(page, QStringLiteral("assets/images/page_bg.png"), QColor::fromRgba(palette::webPageBackground)));

    connect(m_cubit, &StateHolder::changed, this, &VoiceSelectionScreen::render);
    // Needs m_done and m_list, so it comes after both are built.
    render();
    // After the first frame, as the page opens.
    QTimer::singleShot(0, this, [this] {
        if (m_cubit)
            m_cubit->loadVoiceList(true);
    });
}

VoiceSelectionScreen::~VoiceSelectionScreen()
{
    // Closing publishes a last state that can still reach render(), which is why it happens here,
    // while the members exist.
    if (m_cubit)
        m_cubit->close();
}

QList<VoiceCard *> VoiceSelectionScreen::cards() const { return m_list->cards(); }
QWidget *VoiceSelectionScreen::doneButton() const { return m_done; }

std::optional<AvatarBoundVoiceVO> VoiceSelectionScreen::confirm()
{
    if (!m_selected) {
        ToastUtil::showInfo(QStringLiteral("请选择一个音色"));
        return std::nullopt;
    }
    return boundOfVoice(*m_selected);
}

void VoiceSelectionScreen::render()
{
    if (!m_cubit)
        return;
    const VoiceSelectionState &s = m_cubit->state();
    // render() also runs on taps and position reports, so an error is shown once and then
    // remembered. A state without an error clears the memory, and the same text is shown again the
    // next time it occurs.
    if (s.errorMessage && s.errorMessage != m_lastError)
        ToastUtil::showError(*s.errorMessage);
    m_lastError = s.errorMessage;
    // The colour is a hint; the button stays enabled and answers a press without a choice with the
    // toast.
    m_done->setColour(QColor::fromRgba(m_selected ? palette::voicePicked : palette::symbolGrey));

    const QList<PersonalVoiceData> voices = s.voiceList.value_or(QList<PersonalVoiceData>{});
    QList<VoiceCard::Look> looks;
    looks.reserve(voices.size());
    for (int i = 0; i < voices.size(); ++i) {
        const bool current = s.currentPlayingIndex == i;
        looks.append({.playing = current && s.isPlaying,
                      .position = current ? s.currentPlaybackPosition.value_or(0) : 0,
                      .selected = m_selected && m_selected->voiceId && m_selected->voiceId == voices.at(i).voiceId});
    }
    // Data is tested first, so a failed preview, whose state keeps the list, leaves the cards in
    // place. What remains as `failed` is an error with nothing to show.
    VoiceListArea::Form form = VoiceListArea::Form::failed;
    if (s.hasData())
        form = VoiceListArea::Form::cards;
    else if (s.isLoading || s.isRefreshing)
        form = VoiceListArea::Form::spinner;
    else if (!s.errorMessage)
        form = VoiceListArea::Form::empty;
    m_list->show(form, voices, looks, s.errorMessage.value_or(QString()));
}

QCoro::Task<std::optional<AvatarBoundVoiceVO>> pickVoice(std::optional<AvatarBoundVoiceVO> initialVoice)
{
    auto *screen = new VoiceSelectionScreen(makeVoiceSelectionCubit(), initialVoice);
    // Shared by the slot and this coroutine, so the result can be read after the page has closed.
    // Leaving without a choice keeps it empty.
    auto chosen = std::make_shared<std::optional<AvatarBoundVoiceVO>>();
    QObject::connect(screen, &VoiceSelectionScreen::finished, screen, [screen, chosen](std::optional<AvatarBoundVoiceVO> voice) {
        *chosen = voice;
        PageDialog::pop(screen, voice.has_value());
    });
    QWidget *root = PlatformUtils::rootWidget();
    const QSize size = root ? root->size() : QSize(390, 760);
    // The width is capped: a window of 1200 gives 480, one of 390 keeps 390.
    co_await PlatformUtils::showPage(screen, std::min(size.width(), 480), size.height());
    co_return std::optional<AvatarBoundVoiceVO>(*chosen);
}

}  // namespace app::voice
