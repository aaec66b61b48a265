/*
 * Builds a card of two text lines, a square picture and one button, and shows it as a page dialog.
 * The button closes the dialog and then opens the avatar creation route. The card's height is
 * added up from the same parts that the constructor lays out, so a change to one of them has to be
 * made in both places.
 */
#include "app/presentation/frame/empty_avatar_dialog.h"

#include "app/core/utils/page_dialog.h"
#include "app/core/utils/platform_utils.h"
#include "app/presentation/frame/frame_button.h"
#include "app/presentation/frame/frame_style.h"
#include "app/routes/app_router.h"
#include "app/routes/route_args.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/kit_icons.h"
#include "app/ui/kit/kit_parts.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace app {
namespace {

constexpr int kTextBlock = 84;  // two lines of 18 px with room above and below
constexpr int kButtonInset = 20;  // keeps the pill's ends clear of the card's rounded corners

// Draws the background image centred in the largest square that fits.
class Picture : public QWidget {
public:
    explicit Picture(QWidget *parent = nullptr) : QWidget(parent)
    {
        setFixedHeight(EmptyAvatarDialog::kPictureHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // At 320 by 300 the side is 300 and the square starts at x = 10, y = 0.
        const qreal side = std::min(width(), height());
        const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
        ui::KitIcons::paint(p, box, QStringLiteral("assets/images/avatarbase/avatarbase_empty_bg.png"));
    }
};

}  // namespace

EmptyAvatarDialog::EmptyAvatarDialog(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("emptyAvatarDialog"));
    fillBackground(this, ui::palette::white);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QLabel *text = frameLabel(QStringLiteral("让分身超越本体\n让记忆成为永恒"), 18, 600, ui::palette::titleText);
    text->setAlignment(Qt::AlignCenter);
    text->setFixedHeight(kTextBlock);
    column->addWidget(text);
    column->addWidget(new Picture);
    m_start = new ui::PrimaryButton(QStringLiteral("开始创建分身"));
    m_start->setFont(ui::AppFonts::font(16, 500));
    m_start->setFixedHeight(46);
    auto *buttonRow = new QVBoxLayout;
    buttonRow->setContentsMargins(kButtonInset, 0, kButtonInset, kButtonInset);
    buttonRow->addWidget(m_start);
    column->addLayout(buttonRow);
    connect(m_start, &QPushButton::clicked, this, [this] {
        // The dialog goes first, so that the new route does not open beneath it. Without a root
        // router the click only closes the dialog.
        PageDialog::pop(this);
        if (AppRouter *router = AppRouter::root())
            router->push(routeLocation(QStringLiteral("/create_empty_avatar")));
    });
}

// 84 + 300 + 46 + 20 = 450; the 46 is the button's fixed height set in the constructor.
int EmptyAvatarDialog::cardHeight() { return kTextBlock + kPictureHeight + 46 + kButtonInset; }

// Being static and named show, this hides QWidget::show() for calls made through this class.
QCoro::Task<> EmptyAvatarDialog::show()
{
    co_await PlatformUtils::showPage(new EmptyAvatarDialog, kWidth, cardHeight());
}

}  // namespace app
