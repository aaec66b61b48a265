/*
 * Shows the form for an avatar's charge settings and keeps it in step with the cubit. Card taps
 * and typing change only the cubit; its changed signal then runs apply(), which sets the cards,
 * the points part, the spinner and the save button from the state. Points go from the state into
 * the field only when a success finds the field empty. Saving runs as a coroutine that outlives
 * the click, and closes the page once the cubit has ended in success.
 */
#include "app/presentation/avatar_management/charge_mode_screen.h"

#include "app/core/services/toast/toast_util.h"
#include "app/data/repositories/platform_avatar_repository.h"
#include "app/presentation/avatar_management/charge_mode_cubit.h"
#include "app/presentation/profile/profile_widgets.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/kit_parts.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/icon_view.h"
#include "app/ui/kit/navigation.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>

namespace app {

using namespace app::ui;
using profile::profileLabel;

namespace {

// A mode card: title over description, a radio at its end; blue when chosen.
class ModeCard : public KeyButton {
public:
    ModeCard(const QString &title, const QString &description, QWidget *parent)
        : KeyButton(parent), m_description(description)
    {
        setText(title);
        setAccessibleName(title);
        setAccessibleDescription(description);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setCheckable(true);
        setFixedHeight(76);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The margins leave room for the glow, which reaches 1 px past the box at the sides and 3
        // px below it (2 of shift, 1 of growth), inside the 5 px kept at the bottom.
        const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -5);
        const QColor blue = QColor::fromRgba(palette::primary);
        QPainterPath path;
        path.addRoundedRect(box, 12, 12);
        if (isChecked()) {
            QPainterPath glow;
            glow.addRoundedRect(box.translated(0, 2).adjusted(-1, -1, 1, 1), 13, 13);
            p.fillPath(glow, QColor(0, 0x68, 0xFD, 28));
        }
        p.fillPath(path, isChecked() ? QColor(0xF5, 0xF9, 0xFF) : QColor(Qt::white));
        p.setPen(QPen(isChecked() ? blue : QColor(0xE5, 0xE7, 0xEB), isChecked() ? 1.5 : 1));
        p.drawPath(path);
        p.setFont(AppFonts::font(16, 600));
        p.setPen(isChecked() ? blue : QColor::fromRgba(palette::titleText));
        // The 52 px kept free at the right are the radio's 16 px margin, its 20 px width and a 16
        // px gap.
        const QRectF text(box.left() + 16, box.top() + 12, box.width() - 16 - 52, 24);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, text.width() > 0 ? this->text() : QString());
        p.setFont(AppFonts::font(13, 400));
        p.setPen(QColor::fromRgba(palette::textGrey));
        // The second row starts 26 px down: the title's 24 px row and 2 px between. A long
        // description is cut with an ellipsis to the same width, so it does not run under the
        // radio.
        p.drawText(text.translated(0, 26), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(p.font()).elidedText(m_description, Qt::ElideRight, int(text.width())));
        // The radio.
        const QRectF radio(box.right() - 16 - 20, box.center().y() - 10, 20, 20);
        p.setPen(QPen(isChecked() ? blue : QColor(0xC4, 0xC9, 0xD2), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(radio);
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(blue);
            // Taking 5 px from each side of the 20 px ring leaves a dot 10 px wide.
            p.drawEllipse(radio.adjusted(5, 5, -5, -5));
        }
        if (showsFocusRing(this))
            paintFocusRing(p, box, 12);
    }

private:
    QString m_description;
};

QString chargeSavedText() { return QStringLiteral("设置成功"); }

QLabel *sectionHeading(const QString &text, QWidget *parent)
{
    return profileLabel(text, 16, 600, QColor::fromRgba(palette::titleText), parent);
}

}  // namespace

ChargeModeScreen::ChargeModeScreen(QString avatarCode, QWidget *parent)
    : ChargeModeScreen(std::make_unique<ChargeModeCubit>(
                           profile::locatorRepository<PlatformAvatarRepository, PlatformAvatarRepositoryImpl>(),
                           std::move(avatarCode)),
                       parent)
{
    // By now the other constructor has built the form and connected apply(), so the loading state
    // reaches the spinner. The task is not awaited: a QCoro task starts at once and runs on after
    // its handle is dropped.
    m_cubit->loadChargeInfo();
}

ChargeModeScreen::ChargeModeScreen(std::unique_ptr<ChargeModeCubit> cubit, QWidget *parent)
    : QWidget(parent), m_cubit(std::move(cubit))
{
    setObjectName(QStringLiteral("ChargeModeScreen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    // The widgets must exist before apply() runs, as it uses them without null checks.
    build();
    connect(m_cubit.get(), &StateHolder::changed, this, &ChargeModeScreen::apply);
    // A cubit handed in may already hold a loaded state, for which no signal will come, so the
    // first display is made by hand.
    apply();
}

ChargeModeScreen::~ChargeModeScreen()
{
    // After closing, a load or save still waiting for its answer returns without emitting, because
    // the cubit's coroutines test isClosed() when they resume.
    if (m_cubit)
        m_cubit->close();
}

void ChargeModeScreen::build()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *save = new QPushButton(QStringLiteral("保存"));
    save->setObjectName(QStringLiteral("saveButton"));
    save->setCursor(Qt::PointingHandCursor);
    save->setFlat(true);
    save->setFont(AppFonts::font(16, 600));
    save->setStyleSheet(QStringLiteral("QPushButton { border: none; color: #0068FD; padding: 4px 8px; }"
                                       "QPushButton:disabled { color: #9CA3AF; }"
                                       "QPushButton:focus { border: 1.5px solid #0068FD; border-radius: 6px; }"));
    connect(save, &QPushButton::clicked, this, &ChargeModeScreen::onSave);
    m_save = save;
    layout->addWidget(new CustomNavigationBar(
        CustomNavigationBar::Options{.title = QStringLiteral("收费模式设置"), .rightView = save, .backgroundColor = Qt::white},
        this));

    // The spinner and the form have the same stretch, and apply() shows one of them at a time, so
    // each fills the page below the bar in turn.
    m_spinner = new QWidget(this);
    auto *spinnerLayout = new QVBoxLayout(m_spinner);
    spinnerLayout->addWidget(new CircularProgress(36, 4, m_spinner), 0, Qt::AlignCenter);
    layout->addWidget(m_spinner, 1);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    useThinScrollBars(scroll);
    m_form = scroll;
    auto *content = new QWidget;
    content->setAutoFillBackground(true);
    content->setPalette(palette());
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 20, 16, 24);
    column->setSpacing(12);
    column->addWidget(sectionHeading(QStringLiteral("选择收费模式"), content));
    // The index is the mode number kept in the state, 0 for free and 1 for paid. It also picks the
    // slot in m_cards and the object name, so the order must not change.
    const QString titles[2] = {QStringLiteral("免费模式"), QStringLiteral("收费模式")};
    const QString descriptions[2] = {QStringLiteral("用户可免费使用此分身进行对话"), QStringLiteral("用户每次对话需要消耗积分")};
    for (int mode = 0; mode < 2; ++mode) {
        auto *card = new ModeCard(titles[mode], descriptions[mode], content);
        card->setObjectName(QStringLiteral("modeCard%1").arg(mode));
        connect(card, &QAbstractButton::clicked, this, [this, mode] { tapMode(mode); });
        m_cards[mode] = card;
        column->addWidget(card);
    }
    // Heading, field and note share one parent, so apply() can show or hide them with a single
    // call.
    m_paidPart = new QWidget(content);
    auto *paid = new QVBoxLayout(m_paidPart);
    paid->setContentsMargins(0, 12, 0, 0);
    paid->setSpacing(10);
    paid->addWidget(sectionHeading(QStringLiteral("每次对话消耗积分"), m_paidPart));
    m_points = new QLineEdit(m_paidPart);
    m_points->setObjectName(QStringLiteral("pointsField"));
    m_points->setPlaceholderText(QStringLiteral("请输入积分数量"));
    m_points->setAccessibleName(QStringLiteral("每次对话消耗积分"));
    // Only digits can be typed, so no sign or decimal point gets in, and an empty field is
    // accepted so that it can be cleared. The length is not limited here: twenty nines can be
    // typed, but do not fit a qint64 and become no points at all.
    m_points->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_points));
    m_points->setFont(AppFonts::font(15, 400));
    m_points->setFixedHeight(48);
    m_points->setStyleSheet(QStringLiteral("QLineEdit { background: #F5F6F8; border: 1px solid transparent; border-radius: 12px;"
                                           " padding: 0 14px; color: #13161F; }"
                                           "QLineEdit:focus { border: 1.5px solid #0068FD; }"));
    // textEdited fires for the user's typing only, so the setText() in apply() does not come back
    // to the cubit as an edit.
    connect(m_points, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_cubit->updatePoints(ChargeModeCubit::pointsFromText(text)); });
    paid->addWidget(m_points);
    QLabel *note = profileLabel(QStringLiteral("用户每次与此分身对话时将从其余额中扣除指定积分"), 12, 400,
                                QColor::fromRgba(palette::symbolGrey), m_paidPart);
    note->setWordWrap(true);
    paid->addWidget(note);
    column->addWidget(m_paidPart);
    column->addStretch(1);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);
}

void ChargeModeScreen::tapMode(int mode) { m_cubit->updateChargeMode(mode); }

void ChargeModeScreen::apply()
{
    const ChargeModeState &s = m_cubit->state();
    const bool loading = s.status == ChargeModeStatus::loading;
    const bool submitting = s.status == ChargeModeStatus::submitting;
    // Only loading hides the form. During a save it stays in view, and the button alone tells of
    // the progress.
    m_spinner->setVisible(loading);
    m_form->setVisible(!loading);
    auto *save = static_cast<QPushButton *>(m_save);
    save->setText(submitting ? QStringLiteral("保存中...") : QStringLiteral("保存"));
    // Its own save under way, it keeps the keyboard (refusing presses) for a retry.
    ui::setAvailable(save, !loading && !submitting);
    // Both cards are set from the state on each pass, so choosing mode 1 checks the second and
    // unchecks the first; any other value would leave both unchecked.
    for (int mode = 0; mode < 2; ++mode)
        static_cast<ModeCard *>(m_cards[mode])->setChecked(s.isChargeable == mode);
    m_paidPart->setVisible(s.isChargeable == 1);

    // The listener: on a change of status, or of the message under the same status.
    const int status = int(s.status);
    const QString error = s.errorMessage.value_or(QString());
    // Typing and card taps also lead here with status and message unchanged. After a failed load
    // the status stays at error, and without this test each typed digit would show the toast
    // again. The initial -1 matches no status, so the first pass counts as fresh.
    const bool fresh = status != m_lastStatus || error != m_lastError;
    m_lastStatus = status;
    m_lastError = error;
    if (!fresh)
        return;
    if (s.status == ChargeModeStatus::error && s.errorMessage)
        ToastUtil::showError(*s.errorMessage);
    // Text already in the field is kept. A field the user has cleared stays empty too, even when a
    // free-mode save succeeds, because clearing it left no points in the state.
    if (s.status == ChargeModeStatus::success && s.chargeInfo && m_points->text().isEmpty() && s.pointsPerQuestion)
        m_points->setText(QString::number(*s.pointsPerQuestion));
}

void ChargeModeScreen::onSave()
{
    const QPointer<ChargeModeScreen> self(this);
    // The pointer is passed as a parameter and not captured: parameters are copied into the
    // coroutine's frame, while captures would vanish with this temporary lambda at the first wait.
    [](QPointer<ChargeModeScreen> screen) -> QCoro::Task<> {
        co_await screen->m_cubit->saveSettings();
        // The page may have been closed during the wait, which the QPointer shows as null. A
        // refused or failed save has gone back to initial by now, so the page stays open for
        // another try.
        if (!screen || screen->m_cubit->state().status != ChargeModeStatus::success)
            co_return;
        ToastUtil::showSuccess(chargeSavedText());
        profile::closeProfilePage(screen);
    }(self);
}

}  // namespace app
