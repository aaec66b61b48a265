/*
 * Builds the consent line with its two document links and the round close button. A link opens its
 * document by pushing the web view route on the root router, while the close button comes without
 * any action, so its caller has to connect the click.
 */
#include "app/presentation/paying/paying_widgets.h"

#include "app/core/config/app_settings.h"
#include "app/presentation/frame/frame_style.h"
#include "app/presentation/group/group_widgets.h"
#include "app/presentation/login/login_widgets.h"
#include "app/routes/app_router.h"
#include "app/routes/route_args.h"
#include "app/ui/kit/app_colors.h"

#include <QHBoxLayout>
#include <QLabel>

namespace app {

namespace {

// The address is put together when the link is created, so a later change of webHost doesn't reach
// existing links. `path` brings its own leading slash.
TextLink *documentLink(const QString &text, const QString &title, const char *path)
{
    auto *link = new TextLink(text, QColor::fromRgba(ui::palette::linkBlue), 12);
    link->setAccessibleName(title);
    const QString url = AppSettings::current().webHost + QString::fromLatin1(path);
    QObject::connect(link, &TextLink::clicked, link, [title, url] {
        // The router is looked up at the click, not at creation. Without a root router the click
        // does nothing.
        if (AppRouter *router = AppRouter::root())
            router->push(routeLocation(QStringLiteral("/custom_webview"), {{QStringLiteral("title"), title}, {QStringLiteral("url"), url}}));
    });
    return link;
}

}  // namespace

QWidget *agreementLine()
{
    auto *line = new QWidget;
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    // No spacing and no margins, so the five-part sentence of labels and links reads as one
    // running text.
    row->setSpacing(0);
    row->addWidget(frameLabel(QStringLiteral("我已阅读并同意"), 12, 400, ui::palette::symbolGrey));
    row->addWidget(documentLink(QStringLiteral("《使用条款》"), QStringLiteral("使用条款"), "/static-page/service-agreement"));
    row->addWidget(frameLabel(QStringLiteral("和"), 12, 400, ui::palette::symbolGrey));
    row->addWidget(documentLink(QStringLiteral("《隐私政策》"), QStringLiteral("隐私政策"), "/static-page/privacy-policy"));
    return line;
}

// `name` serves as both the tooltip and the accessible name, because the button shows only a
// symbol.
QAbstractButton *sheetCloseButton(const QString &name)
{
    auto *button = new RoundTile(32, QColor::fromRgba(ui::palette::closeButtonFill));
    button->setSymbol(QStringLiteral("close"), QColor::fromRgba(ui::palette::closeSymbol), 18);
    button->setToolTip(name);
    button->setAccessibleName(name);
    return button;
}

}  // namespace app
