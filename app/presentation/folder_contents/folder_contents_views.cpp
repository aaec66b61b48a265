/*
 * Provides the parts that the folder screen is put together from: the add menu, the text and link
 * sheets, the upload dialog, the painted resource list, and the rules that pick an icon and
 * recognise audio. In the sheets, input goes to a cubit, whose changed signal runs render; render
 * writes text back only where it differs, which stops the two from calling each other endlessly.
 * The sheets own their cubit and close it, while the upload dialog only borrows one. The list
 * keeps no selection of its own: it paints what setRows gave it and reports taps by index.
 */
#include "app/presentation/folder_contents/folder_contents_views.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/services/device/clipboard_backend.h"
#include "app/core/services/wechat/wx_service.h"
#include "app/core/utils/date_time_util.h"
#include "app/core/utils/page_dialog.h"
#include "app/core/utils/platform_utils.h"
#include "app/data/repositories/memory_repository.h"
#include "app/di/service_locator.h"
#include "app/presentation/avatar_home/home_repository.h"
#include "app/presentation/account/account_widgets.h"
#include "app/presentation/avatar_home/home_widgets.h"
#include "app/presentation/knowledge/resource_config_cubit.h"
#include "app/presentation/knowledge/resource_config_page.h"
#include "app/presentation/profile/profile_widgets.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/icon_view.h"
#include "app/ui/kit/kit_icons.h"
#include "app/ui/kit/navigation.h"
#include "app/ui/kit/pull_to_refresh_widget.h"
#include "app/ui/kit/state_handler_widget.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace app {

namespace {

QColor rgba(QRgb value) { return QColor::fromRgba(value); }

QLabel *contentsLabel(const QString &text, int size, int weight, QRgb colour) { return folderLabel(text, size, weight, colour); }

// The comparison is case-sensitive, so callers pass text that is already in lower case.
bool endsWithAny(const QString &text, std::initializer_list<const char *> endings)
{
    for (const char *e : endings) {
        if (text.endsWith(QLatin1String(e)))
            return true;
    }
    return false;
}

// Takes UTF-16 literals because some of the words looked for are Chinese. A match anywhere in the
// text counts, so "doc" also finds "document".
bool containsAny(const QString &text, std::initializer_list<const char16_t *> parts)
{
    for (const char16_t *p : parts) {
        if (text.contains(QString::fromUtf16(p)))
            return true;
    }
    return false;
}

QString resourcePicture(const char *file) { return QStringLiteral("assets/images/resource/") + QLatin1String(file); }

// A round light-grey button with a cross; icon-only, so it carries its name.
class CloseDisc : public FolderTapTarget {
public:
    // The disc does nothing until its onTap is set, which the view that asked for the header does.
    explicit CloseDisc(QWidget *parent = nullptr) : FolderTapTarget(parent)
    {
        setFixedSize(32, 32);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("关闭"));
        setAccessibleName(QStringLiteral("关闭"));
    }
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xF0, 0xF1, 0xF4));
        p.drawEllipse(rect().adjusted(1, 1, -1, -1));
        p.setPen(QPen(rgba(ui::palette::textGrey), 1.6, Qt::SolidLine, Qt::RoundCap));
        // The centre of the 32 px button is (16, 16), so the strokes of the cross run from 11 to
        // 21 in both directions.
        const QPointF c = QRectF(rect()).center();
        p.drawLine(c + QPointF(-5, -5), c + QPointF(5, 5));
        p.drawLine(c + QPointF(-5, 5), c + QPointF(5, -5));
        // The ring's box is 30 px wide after the inset, and a radius of 15 makes it a circle
        // around the disc.
        if (ui::showsFocusRing(this))
            ui::paintFocusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 15);
    }
};

// Hands the button back through close, which must not be null, so the caller can set its onTap.
// The row has no parent until the caller adds it to a layout.
QWidget *sheetHeader(const QString &title, CloseDisc **close)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(20, 0, 16, 0);
    auto *label = contentsLabel(title, 18, 600, ui::palette::titleText);
    line->addWidget(label, 1);
    *close = new CloseDisc;
    line->addWidget(*close);
    return row;
}

// The grey handle at the top of every sheet.
class DragHandle : public QWidget {
public:
    DragHandle() { setFixedHeight(16); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xD1, 0xD5, 0xDB));
        // The bar is 40 wide and centred, and its 4 px end at the bottom edge of the 16 px widget.
        // In a 420 px sheet it runs from 190 to 230.
        p.drawRoundedRect(QRectF(width() / 2.0 - 20, 12, 40, 4), 2, 2);
    }
};

account::AccountButton *primaryButton(const QString &text)
{
    return new account::AccountButton(text, account::AccountButton::primaryLook(15, ui::PrimaryLook::flat(ui::palette::primary)));
}

// Only the enabled state is changed here; the colours are left to the button.
void setButtonLook(account::AccountButton *button, bool enabled)
{
    button->setEnabled(enabled);
}

// The menu's symbols, drawn as strokes in the tile.
void paintMenuSymbol(QPainter &p, const QRectF &box, AddResourceOption option)
{
    // The card goes on drawing its texts with the same painter, so pen, brush and hints must be as
    // before when this returns.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(rgba(ui::palette::primary), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // Every shape is placed by offsets from this point, so the symbols stay centred wherever the
    // tile is.
    const QPointF c = box.center();
    switch (option) {
    case AddResourceOption::addText:
        p.drawRoundedRect(QRectF(c.x() - 10, c.y() - 8, 20, 16), 3, 3);
        p.drawLine(c + QPointF(-5, -3), c + QPointF(5, -3));
        p.drawLine(c + QPointF(0, -3), c + QPointF(0, 4));
        break;
    case AddResourceOption::pasteLink:
        // Two links of a chain: the left one spans -11 to 1 and the right one -1 to 11 around the
        // centre, so they overlap by 2 px.
        p.drawRoundedRect(QRectF(c.x() - 11, c.y() - 4, 12, 8), 4, 4);
        p.drawRoundedRect(QRectF(c.x() - 1, c.y() - 4, 12, 8), 4, 4);
        break;
    case AddResourceOption::takePhoto:
        p.drawRoundedRect(QRectF(c.x() - 11, c.y() - 6, 22, 15), 3, 3);
        // This block spans -9 to -6 and so stands exactly on the top edge of the body drawn above.
        p.drawRect(QRectF(c.x() - 4, c.y() - 9, 8, 3));
        p.drawEllipse(c + QPointF(0, 1.5), 4.5, 4.5);
        break;
    case AddResourceOption::uploadImage: {
        p.drawRoundedRect(QRectF(c.x() - 11, c.y() - 9, 22, 18), 3, 3);
        p.drawEllipse(c + QPointF(-5, -3), 2, 2);
        QPainterPath hill;
        hill.moveTo(c + QPointF(-10, 7));
        hill.lineTo(c + QPointF(-2, -1));
        hill.lineTo(c + QPointF(3, 4));
        hill.lineTo(c + QPointF(6, 1));
        hill.lineTo(c + QPointF(10, 6));
        p.drawPath(hill);
        break;
    }
    case AddResourceOption::localFolder: {
        QPainterPath f;
        f.moveTo(c + QPointF(-11, -7));
        f.lineTo(c + QPointF(-3, -7));
        f.lineTo(c + QPointF(-1, -4));
        f.lineTo(c + QPointF(11, -4));
        f.lineTo(c + QPointF(11, 8));
        f.lineTo(c + QPointF(-11, 8));
        // Closing the path draws the left edge, from the bottom left corner back up to the start.
        f.closeSubpath();
        p.drawPath(f);
        break;
    }
    case AddResourceOption::importWechatFile: {
        p.drawEllipse(QRectF(c.x() - 11, c.y() - 9, 16, 13));
        p.drawEllipse(QRectF(c.x() - 3, c.y() - 3, 14, 11));
        break;
    }
    }
    p.restore();
}

// One card of the menu: the tile with its symbol, the title over the subtitle.
class MenuCard : public FolderTapTarget {
public:
    // The flags tell which outer corners to round, so a stack of cards reads as one panel. A
    // single card is both first and last and gets all four.
    MenuCard(MenuOption option, bool first, bool last, QWidget *parent = nullptr)
        : FolderTapTarget(parent), m_option(std::move(option)), m_first(first), m_last(last)
    {
        setFixedHeight(84);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(m_option.title);
        // Makes Qt repaint the card when the mouse enters or leaves, which the hover colour in
        // paintEvent depends on.
        setAttribute(Qt::WA_Hover);
    }
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = rect();
        // A radius of 0 leaves the corner square: the arc's rectangle has no size, and the
        // straight lines meet in the corner itself.
        const qreal top = m_first ? 16 : 0;
        const qreal bottom = m_last ? 16 : 0;
        QPainterPath path;
        path.moveTo(box.left(), box.top() + top);
        // Qt measures angles counter-clockwise from three o'clock. Starting at 180 and sweeping
        // -90 goes from the left side up to the top, so the outline runs clockwise.
        path.arcTo(QRectF(box.left(), box.top(), 2 * top, 2 * top), 180, -90);
        path.lineTo(box.right() - top, box.top());
        path.arcTo(QRectF(box.right() - 2 * top, box.top(), 2 * top, 2 * top), 90, -90);
        path.lineTo(box.right(), box.bottom() - bottom);
        path.arcTo(QRectF(box.right() - 2 * bottom, box.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 0, -90);
        path.lineTo(box.left() + bottom, box.bottom());
        path.arcTo(QRectF(box.left(), box.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 270, -90);
        path.closeSubpath();
        p.fillPath(path, underMouse() ? QColor(0xFA, 0xFB, 0xFD) : QColor(Qt::white));
        // In a card 84 high the 48 px tile starts at (84 - 48) / 2 = 18.
        const QRectF tile(16, (height() - 48) / 2.0, 48, 48);
        QPainterPath tilePath;
        tilePath.addRoundedRect(tile, 12, 12);
        p.fillPath(tilePath, QColor(0xF3, 0xF4, 0xF6));
        paintMenuSymbol(p, tile, m_option.option);
        // The text starts at 16 + 48 + 12 = 76 and stops 16 px before the right edge. A card 388
        // px wide leaves 296 px for it, and longer text is elided.
        const qreal x = tile.right() + 12;
        const qreal w = width() - 16 - x;
        // Around the middle of the 84 px card at 42, the title takes 20 to 42 and the subtitle 44
        // to 64.
        drawElided(p, QRectF(x, height() / 2.0 - 22, w, 22), m_option.title, ui::AppFonts::font(16, 600), rgba(ui::palette::titleText));
        drawElided(p, QRectF(x, height() / 2.0 + 2, w, 20), m_option.subtitle, ui::AppFonts::font(14),
                   rgba(ui::palette::symbolGrey));
        if (ui::showsFocusRing(this))
            ui::paintFocusRing(p, box.adjusted(1, 1, -1, -1), 12);
    }

private:
    MenuOption m_option;
    bool m_first;
    bool m_last;
};

// The value becomes the answer of the page dialog around the widget. If pop returns false, the
// widget closes itself instead, so these views can also be shown without such a dialog.
void closeDialogOf(QWidget *inside, const QVariant &value)
{
    if (!PageDialog::pop(inside, value))
        inside->close();
}

}  // namespace

void FolderTapTarget::mouseReleaseEvent(QMouseEvent *event)
{
    // Dragging off the target before letting go cancels the tap. The callback comes last because
    // it may close the view this widget sits in.
    if (rect().contains(event->position().toPoint()) && onTap)
        onTap();
}

void FolderTapTarget::keyPressEvent(QKeyEvent *event)
{
    // Without an onTap these keys go on to QWidget as any other key does, instead of being
    // swallowed.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && onTap)
        onTap();
    else
        QWidget::keyPressEvent(event);
}

// The colour is set through the palette, so no style sheet is involved. The label comes without a
// parent; the layout it is added to takes care of that.
QLabel *folderLabel(const QString &text, int size, int weight, QRgb colour)
{
    auto *label = new QLabel(text);
    label->setFont(ui::AppFonts::font(size, weight));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(colour));
    label->setPalette(pal);
    return label;
}

// ---- rules ----

QString resourceIconFor(const ContentSourceRespVO &r)
{
    // The first match wins, in the order file ending, data source, type name. "Report.DOCX" is
    // lowered and gets the Word icon whatever its type says, since the ending is tested first.
    const QString name = r.name.value_or(QString()).toLower();
    // The fallback word matches none of the type tests below, so a resource without any type ends
    // at the default icon.
    const QString type = r.typeName.value_or(r.dataSourceTypeName.value_or(QStringLiteral("文件"))).toLower();
    const QString source = r.dataSourceType.value_or(QString()).toLower();
    if (name.endsWith(QLatin1String(".pdf")))
        return resourcePicture("resource_pdf_icon.png");
    if (endsWithAny(name, {".doc", ".docx"}))
        return resourcePicture("resource_word_icon.png");
    if (endsWithAny(name, {".xls", ".xlsx"}))
        return resourcePicture("resource_excel_icon.png");
    if (endsWithAny(name, {".txt", ".text"}))
        return resourcePicture("resource_txt_icon.png");
    if (endsWithAny(name, {".jpg", ".jpeg", ".png", ".gif", ".webp", ".bmp"}))
        return resourcePicture("resource_pic_icon.png");
    if (endsWithAny(name, {".mp4", ".mov", ".avi", ".mkv", ".flv", ".wmv"}))
        return resourcePicture("resource_vedio_icon.png");
    if (endsWithAny(name, {".mp3", ".wav", ".aac", ".m4a", ".flac", ".ogg"}))
        return resourcePicture("resource_voice_icon.png");
    // A document source ends the search with the default icon, and the type name is no longer
    // consulted. "doc" alone would match "document" as well.
    if (containsAny(source, {u"document", u"doc"}))
        return resourcePicture("resource_default_icon.png");
    if (containsAny(source, {u"image", u"pic"}))
        return resourcePicture("resource_pic_icon.png");
    if (containsAny(source, {u"video"}))
        return resourcePicture("resource_vedio_icon.png");
    if (containsAny(source, {u"audio", u"voice"}))
        return resourcePicture("resource_voice_icon.png");
    // From here the type name decides, and the order of the tests matters: "text document"
    // contains both "doc" and "text" and gets the Word icon.
    if (containsAny(type, {u"doc", u"word"}))
        return resourcePicture("resource_word_icon.png");
    if (containsAny(type, {u"excel", u"表格", u"xls"}))
        return resourcePicture("resource_excel_icon.png");
    if (containsAny(type, {u"pdf"}))
        return resourcePicture("resource_pdf_icon.png");
    if (containsAny(type, {u"txt", u"text"}))
        return resourcePicture("resource_txt_icon.png");
    if (containsAny(type, {u"image", u"图片", u"pic", u"jpg", u"jpeg", u"png", u"gif", u"webp"}))
        return resourcePicture("resource_pic_icon.png");
    if (containsAny(type, {u"video", u"视频", u"vedio", u"mp4", u"mov", u"avi", u"mkv"}))
        return resourcePicture("resource_vedio_icon.png");
    if (containsAny(type, {u"voice", u"音频", u"audio", u"mp3", u"wav", u"aac", u"m4a"}))
        return resourcePicture("resource_voice_icon.png");
    if (containsAny(type, {u"folder", u"文件夹"}))
        return resourcePicture("resource_folder_icon.png");
    return resourcePicture("resource_default_icon.png");
}

// One hint of three is enough: the type name, the subtype or data source, or the file ending.
// "Memo.M4A" without any type counts as audio through its lowered ending. The screen's voice mode
// filters its rows with this.
bool isAudioResource(const ContentSourceRespVO &r)
{
    const QString type = r.typeName.value_or(r.dataSourceTypeName.value_or(QString())).toLower();
    const QString sub = r.subType.value_or(r.dataSourceType.value_or(QString())).toLower();
    const QString name = r.name.value_or(QString()).toLower();
    return containsAny(type, {u"audio", u"音频", u"录音"}) || containsAny(sub, {u"audio", u"voice"})
           || endsWithAny(name, {".mp3", ".m4a", ".aac", ".wav", ".flac", ".ogg", ".amr"});
}

QString addResourceOptionName(AddResourceOption option)
{
    // The switch has no default, so compilers can warn when a new option lacks a name. A value
    // outside the enum gives a null string.
    switch (option) {
    case AddResourceOption::addText: return QStringLiteral("addText");
    case AddResourceOption::pasteLink: return QStringLiteral("pasteLink");
    case AddResourceOption::takePhoto: return QStringLiteral("takePhoto");
    case AddResourceOption::uploadImage: return QStringLiteral("uploadImage");
    case AddResourceOption::localFolder: return QStringLiteral("localFolder");
    case AddResourceOption::importWechatFile: return QStringLiteral("importWechatFile");
    }
    return QString();
}

// ---- menu ----

const QList<MenuOption> &AddResourceMenuCubit::menuOptions()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The order here is the order of the cards.
    static const QList<MenuOption> options{
        {AddResourceOption::addText, QStringLiteral("text"), QStringLiteral("添加文本"), QStringLiteral("直接输入或粘贴文字内容")},
        {AddResourceOption::pasteLink, QStringLiteral("link"), QStringLiteral("粘贴链接"),
         QStringLiteral("公众号文章、网文、新闻资讯等网页链接")},
        {AddResourceOption::takePhoto, QStringLiteral("camera"), QStringLiteral("拍照"),
         QStringLiteral("随手拍，智能识别照片中的关键内容")},
        {AddResourceOption::uploadImage, QStringLiteral("picture"), QStringLiteral("上传图片"),
         QStringLiteral("报刊杂志、文件资料，会议板书，读书笔记等图片")},
        {AddResourceOption::localFolder, QStringLiteral("folder"), QStringLiteral("本地文件夹"),
         QStringLiteral("支持WORD、PDF、ePUB、TXT文档及各类音视频文件")},
        {AddResourceOption::importWechatFile, QStringLiteral("chat"), QStringLiteral("导入微信里的文件"),
         QStringLiteral("可直接导入微信聊天或群组中的文档")},
    };
    return options;
}

// Without allowedOptions the whole menu is shown. The cards are built once, here, from the
// filtered list.
AddResourceMenuView::AddResourceMenuView(std::function<void(AddResourceOption)> onOptionSelected,
                                         std::optional<QList<AddResourceOption>> allowedOptions, std::optional<QString> title,
                                         QWidget *parent)
    : QWidget(parent),
      m_onSelected(std::move(onOptionSelected)),
      m_allowed(std::move(allowedOptions)),
      m_title(title.value_or(QStringLiteral("导入文件")))
{
    setObjectName(QStringLiteral("AddResourceMenuView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(0);
    column->addWidget(new DragHandle);
    CloseDisc *close = nullptr;
    QWidget *header = sheetHeader(m_title, &close);
    header->setFixedHeight(56);
    column->addWidget(header);
    // Closing this way never reaches onOptionSelected, so the caller hears of no choice.
    close->onTap = [this] { Q_EMIT closeRequested(); closeDialogOf(this, QVariant()); };
    m_close = close;
    auto *list = new QWidget;
    // The list must not paint a background of its own, or it would hide the grey one that
    // paintEvent draws.
    list->setAttribute(Qt::WA_TranslucentBackground);
    auto *cards = new QVBoxLayout(list);
    cards->setContentsMargins(16, 8, 16, 8);
    // The 1 px gap lets the grey of the sheet through as a dividing line between the white cards.
    cards->setSpacing(1);
    const QList<MenuOption> shown = filteredOptions();
    for (int i = 0; i < shown.size(); ++i) {
        auto *card = new MenuCard(shown.at(i), i == 0, i == shown.size() - 1);
        // The card passes its position, which choose looks up in filteredOptions again. This holds
        // as long as m_allowed stays as it was when the cards were built.
        card->onTap = [this, i] { choose(i); };
        cards->addWidget(card);
        m_entries.append(card);
    }
    cards->addStretch(1);
    QScrollArea *scroll = account::scrollColumn(list);
    column->addWidget(scroll, 1);
}

int AddResourceMenuView::sheetHeight(int screenHeight, int entries)
{
    // Each entry adds 85 px, its 84 px card and 1 px gap. Six entries need 135 + 510 = 645, which
    // fits the limit of 720 on an 800 px screen; on a 600 px screen the sheet stops at 540 and the
    // cards scroll.
    return int(std::min(0.9 * screenHeight, 135.0 + 85.0 * entries));
}

// Keeps the order of the menu, not that of the allowed list. An allowed list that is empty yields
// no entries, unlike one that is absent, which yields all of them.
QList<MenuOption> AddResourceMenuView::filteredOptions() const
{
    QList<MenuOption> shown;
    for (const MenuOption &o : AddResourceMenuCubit::menuOptions()) {
        if (!m_allowed || m_allowed->contains(o.option))
            shown.append(o);
    }
    return shown;
}

// Only the first choice counts, so a second tap while the sheet is closing is ignored. The
// callback runs before the sheet closes, and a caller that opens another page has to wait for that
// itself.
void AddResourceMenuView::choose(int index)
{
    const QList<MenuOption> shown = filteredOptions();
    if (m_chosen || index < 0 || index >= shown.size())
        return;
    m_chosen = true;
    if (m_onSelected)
        m_onSelected(shown.at(index).option);
    Q_EMIT closeRequested();
    closeDialogOf(this, QVariant());
}

void AddResourceMenuView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF box = rect();
    // The bottom corners are square and only the upper two are rounded. A radius of 24 needs arc
    // rectangles of 48, and nothing is painted outside the curve.
    path.moveTo(box.left(), box.bottom());
    path.lineTo(box.left(), box.top() + 24);
    path.arcTo(QRectF(box.left(), box.top(), 48, 48), 180, -90);
    path.lineTo(box.right() - 24, box.top());
    path.arcTo(QRectF(box.right() - 48, box.top(), 48, 48), 90, -90);
    path.lineTo(box.right(), box.bottom());
    path.closeSubpath();
    p.fillPath(path, QColor(0xF5, 0xF6, 0xF8));
}

QCoro::Task<> showAddResourceMenu(std::function<void(AddResourceOption)> onOptionSelected,
                                  std::optional<QList<AddResourceOption>> allowedOptions, std::optional<QString> title)
{
    auto *menu = new AddResourceMenuView(std::move(onOptionSelected), std::move(allowedOptions), std::move(title));
    QWidget *root = PlatformUtils::rootWidget();
    // Without a root widget to measure, a screen height of 800 is assumed.
    const int screenHeight = root ? root->height() : 800;
    // The entries are counted by asking the menu, because allowedOptions has been moved into it.
    const int height = AddResourceMenuView::sheetHeight(screenHeight, int(menu->filteredOptions().size()));
    co_await PlatformUtils::showPage(menu, 420, height, true, PageDialogForm::sheet);
}

// ---- text and link sheets ----

namespace {

// Plain text is forced, since a label would otherwise render a message that looks like markup. The
// line stays hidden until showElidedError has something to show.
QWidget *errorLine(QLabel **label)
{
    *label = contentsLabel(QString(), 13, 400, ui::palette::errorText);
    (*label)->setTextFormat(Qt::PlainText);
    (*label)->hide();
    return *label;
}

// The tooltip keeps the whole message while the label shows what fits on one line. Without a
// message the label is only hidden.
void showElidedError(QLabel *label, const std::optional<QString> &message)
{
    label->setVisible(message.has_value());
    if (!message)
        return;
    label->setToolTip(*message);
    // The width never falls below 80, so a label squeezed to 50 px still gets a text cut for 80.
    const int width = std::max(80, label->width() > 0 ? label->width() : 360);
    label->setText(QFontMetrics(label->font()).elidedText(*message, Qt::ElideRight, width));
}

QWidget *whiteSheet(QWidget *self)
{
    // A child widget does not paint its Window colour by itself, so the white would not show
    // without this.
    self->setAutoFillBackground(true);
    QPalette pal = self->palette();
    pal.setColor(QPalette::Window, Qt::white);
    self->setPalette(pal);
    return self;
}

}  // namespace

// A cubit passed in is used as it is; otherwise one is made for the folder and avatar code. The
// field, counter and button start without a parent and get one from the layouts below.
AddResourceTxtView::AddResourceTxtView(FolderRespVO folder, std::optional<QString> avatarCode,
                                       std::unique_ptr<AddResourceTxtCubit> cubit, QWidget *parent)
    : QWidget(parent),
      m_cubit(cubit ? std::move(cubit)
                    : std::make_unique<AddResourceTxtCubit>(homeRepository<MemoryRepository, MemoryRepositoryImpl>(),
                                                            avatarCode, folder)),
      m_field(new QPlainTextEdit),
      m_count(contentsLabel(QStringLiteral("0字"), 13, 400, ui::palette::symbolGrey)),
      m_submit(primaryButton(QStringLiteral("提交")))
{
    setObjectName(QStringLiteral("AddResourceTxtView"));
    whiteSheet(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(12);
    column->addWidget(new DragHandle);
    CloseDisc *close = nullptr;
    column->addWidget(sheetHeader(QStringLiteral("添加文本"), &close));
    // The close button ends the sheet with false, so the caller does not reload its list.
    close->onTap = [this] {
        m_field->clearFocus();
        finish(false);
    };
    m_close = close;
    m_field->setPlaceholderText(QStringLiteral("请输入文本"));
    m_field->setFixedHeight(116);
    m_field->setFont(ui::AppFonts::font(15));
    m_field->setStyleSheet(QStringLiteral("QPlainTextEdit { background: #F5F6F8; border: none; border-radius: 12px; padding: 8px; }"));
    // Tab moves on to the submit button instead of typing a tab into the text.
    m_field->setTabChangesFocus(true);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(20, 0, 20, 0);
    body->setSpacing(12);
    body->addWidget(m_field);
    auto *row = new QHBoxLayout;
    row->addWidget(m_count, 1);
    m_submit->setFixedSize(96, 44);
    row->addWidget(m_submit);
    body->addLayout(row);
    body->addWidget(errorLine(&m_error));
    column->addLayout(body);
    column->addStretch(1);
    // When render sets the text, this signal fires as well. The comparison finds both sides equal
    // and stops the round trip there.
    connect(m_field, &QPlainTextEdit::textChanged, this, [this] {
        if (m_field->toPlainText() != m_cubit->state().textContent)
            m_cubit->updateTextContent(m_field->toPlainText());
    });
    connect(m_submit, &QPushButton::clicked, this, [this] {
        m_field->clearFocus();
        m_cubit->submitText();
    });
    connect(m_cubit.get(), &StateHolder::changed, this, &AddResourceTxtView::render);
    render();
}

// The sheet owns the cubit and closes it before the member is destroyed.
AddResourceTxtView::~AddResourceTxtView() { m_cubit->close(); }

void AddResourceTxtView::render()
{
    const AddResourceTxtState &s = m_cubit->state();
    // Replacing the text resets the cursor and the undo history, so it is done only when the cubit
    // holds something else. During normal typing both are equal and the field is left alone.
    if (m_field->toPlainText() != s.textContent) {
        const int cursor = m_field->textCursor().position();
        m_field->setPlainText(s.textContent);
        QTextCursor c = m_field->textCursor();
        // The old position may lie beyond the new text: 10 in a text of 4 characters becomes 4.
        c.setPosition(std::min<int>(cursor, int(s.textContent.size())));
        m_field->setTextCursor(c);
    }
    // QString counts UTF-16 units, so a character outside the basic plane, such as most emoji,
    // adds 2.
    m_count->setText(QString::number(s.textContent.size()) + QStringLiteral("字"));
    m_submit->setBusy(s.isSubmitting);
    showElidedError(m_error, s.errorMessage);
    // Closing is put off so that it does not happen inside the cubit's own signal. Several changes
    // may each start a timer before the first one fires; finish lets only one through.
    if (s.isSubmitted && !m_finished)
        QTimer::singleShot(100, this, [this] { finish(true); });
}

// Reports and closes once, whichever comes first, the close button or the timer after a submit.
// The result is also the answer that the awaiting showPage caller receives.
void AddResourceTxtView::finish(bool result)
{
    if (m_finished)
        return;
    m_finished = true;
    Q_EMIT finished(result);
    closeDialogOf(this, result);
}

// Built like the text sheet, with a single-line field and a button that fills it from the
// clipboard.
AddResourceLinkView::AddResourceLinkView(FolderRespVO folder, std::optional<QString> avatarCode,
                                         std::unique_ptr<AddResourceLinkCubit> cubit, QWidget *parent)
    : QWidget(parent),
      m_cubit(cubit ? std::move(cubit)
                    : std::make_unique<AddResourceLinkCubit>(homeRepository<MemoryRepository, MemoryRepositoryImpl>(),
                                                             avatarCode, folder)),
      m_field(new QLineEdit),
      m_submit(primaryButton(QStringLiteral("提交")))
{
    setObjectName(QStringLiteral("AddResourceLinkView"));
    whiteSheet(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(12);
    column->addWidget(new DragHandle);
    CloseDisc *close = nullptr;
    column->addWidget(sheetHeader(QStringLiteral("导入网址"), &close));
    // Ends the sheet with false, as in the text sheet, so nothing is reloaded.
    close->onTap = [this] { finish(false); };
    m_close = close;
    auto *body = new QVBoxLayout;
    body->setContentsMargins(20, 0, 20, 0);
    body->setSpacing(12);
    QLabel *hint = contentsLabel(QStringLiteral("粘贴链接，将为您分析网页内容并导入知识库"), 14, 400, ui::palette::textGrey);
    hint->setWordWrap(true);
    body->addWidget(hint);
    m_field->setPlaceholderText(QStringLiteral("这里粘贴网页链接"));
    m_field->setFixedHeight(48);
    m_field->setFont(ui::AppFonts::font(15));
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: #F5F6F8; border: none; border-radius: 12px; padding: 0 12px; }"));
    m_field->addAction(QIcon(ui::KitIcons::pixmap(QStringLiteral("assets/images/avatarbase/icon_link.png"), QSizeF(18, 18), 2)),
                       QLineEdit::LeadingPosition);
    body->addWidget(m_field);
    auto *row = new QHBoxLayout;
    auto *paste = new account::AccountButton(QStringLiteral("一键粘贴"), {.fill = Qt::transparent, .text = rgba(ui::palette::primary), .fontSize = 15});
    paste->setFixedHeight(44);
    // The button cuts its label 12 px in from each side: room for all of it.
    paste->setMinimumWidth(paste->fontMetrics().horizontalAdvance(paste->text()) + 32);
    m_paste = paste;
    row->addWidget(paste);
    row->addStretch(1);
    m_submit->setFixedSize(96, 44);
    row->addWidget(m_submit);
    body->addLayout(row);
    body->addWidget(errorLine(&m_error));
    column->addLayout(body);
    column->addStretch(1);
    // Stops the round trip with render, which sets the field's text and so fires this signal
    // again.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (text != m_cubit->state().linkUrl)
            m_cubit->updateLinkUrl(text);
    });
    // Return goes through the button, and a disabled button ignores click(), so an empty address
    // cannot be submitted this way.
    connect(m_field, &QLineEdit::returnPressed, m_submit, &QPushButton::click);
    connect(paste, &QPushButton::clicked, this, &AddResourceLinkView::paste);
    connect(m_submit, &QPushButton::clicked, this, [this] {
        m_field->clearFocus();
        m_cubit->submitLink();
    });
    // Connected before the first render, which brings the field and the button in line with the
    // cubit's starting state.
    connect(m_cubit.get(), &StateHolder::changed, this, &AddResourceLinkView::render);
    render();
}

AddResourceLinkView::~AddResourceLinkView() { m_cubit->close(); }

// The clipboard text goes to the cubit, not into the field; the change signal then makes render
// show it. A missing clipboard or one with only blanks leaves the address already entered.
void AddResourceLinkView::paste()
{
    QString text;
    try {
        if (const std::shared_ptr<ClipboardBackend> clipboard = ClipboardBackend::current())
            text = clipboard->text();
    } catch (...) {
        return;  // an unreadable clipboard changes nothing
    }
    text = text.trimmed();
    if (text.isEmpty())
        return;
    m_cubit->updateLinkUrl(text);
}

void AddResourceLinkView::render()
{
    const AddResourceLinkState &s = m_cubit->state();
    // As in the text sheet, the field is touched only when it differs, and the cursor is kept
    // within the new text.
    if (m_field->text() != s.linkUrl) {
        const int cursor = m_field->cursorPosition();
        m_field->setText(s.linkUrl);
        m_field->setCursorPosition(std::min<int>(cursor, int(s.linkUrl.size())));
    }
    m_submit->setBusy(s.isSubmitting);
    // Called after setBusy, so it has the last word on the enabled state. An idle sheet with no
    // address disables the button; one that is submitting keeps it enabled and relies on the busy
    // state.
    setButtonLook(m_submit, s.isSubmitting || !s.linkUrl.isEmpty());
    showElidedError(m_error, s.errorMessage);
    // The same delayed close as in the text sheet, with finish filtering out repeated timers.
    if (s.isSubmitted && !m_finished)
        QTimer::singleShot(100, this, [this] { finish(true); });
}

void AddResourceLinkView::finish(bool result)
{
    if (m_finished)
        return;
    m_finished = true;
    Q_EMIT finished(result);
    closeDialogOf(this, result);
}

// ---- upload dialog ----

EditUploadDialog::EditUploadDialog(EditUploadCubit *cubit, qint64 folderId, QWidget *parent)
    : QWidget(parent), m_cubit(cubit), m_folderId(folderId)
{
    setObjectName(QStringLiteral("EditUploadDialog"));
    whiteSheet(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    column->addWidget(contentsLabel(QStringLiteral("上传进度"), 17, 600, ui::palette::titleText));
    m_outer = column;
    if (m_cubit)
        connect(m_cubit, &StateHolder::changed, this, &EditUploadDialog::render);
    render();
}

// The value is a fraction, so 0.456 for "a.pdf" gives "a.pdf: 45.6%".
QString EditUploadDialog::progressLine(const QString &key, double value)
{
    return key + QStringLiteral(": ") + QString::number(value * 100.0, 'f', 1) + QStringLiteral("%");
}

// Reads the tooltips because the labels themselves may hold a shortened text.
QStringList EditUploadDialog::progressLines() const
{
    QStringList lines;
    for (QLabel *l : m_lines)
        lines.append(l->toolTip());
    return lines;
}

void EditUploadDialog::render()
{
    if (!m_cubit)
        return;
    const EditUploadState &s = m_cubit->state();
    // The order of the tests decides when several hold. After an upload the files may still be
    // selected, and since uploaded files are tested before selected ones, the finished view wins.
    const View view = s.isUploading                ? View::uploading
                      : !s.uploadedFiles.isEmpty() ? View::finished
                      : !s.selectedFiles.isEmpty() ? View::ready
                                                   : View::pick;
    m_view = view;
    // Both lists hold plain pointers into the page that is about to go, so they are emptied first.
    m_lines.clear();
    m_buttons.clear();
    // Each state gets a fresh body (the old one goes with its rows and buttons).
    if (m_page) {
        // A click on one of the page's own buttons can lead here, so the page must outlive that
        // signal and is deleted later. Hiding it at once keeps the old and new pages from showing
        // together.
        m_page->hide();
        m_page->deleteLater();
    }
    auto *content = new QWidget;
    m_body = new QVBoxLayout(content);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(12);
    // Nine files outgrow the dialog: the lines scroll.
    m_page = account::scrollColumn(content);
    m_outer->addWidget(m_page, 1);
    // The button actions hold this guarded pointer and check it, as the cubit can be deleted while
    // the dialog is still open.
    QPointer<EditUploadCubit> cubit = m_cubit;
    const qint64 folderId = m_folderId;
    // Adds one row of buttons to the current page and records them in m_buttons. Only the first
    // can get the primary look, and only when primaryFirst is set.
    auto addButtons = [this](std::initializer_list<std::pair<QString, std::function<void()>>> buttons, bool primaryFirst) {
        auto *row = new QHBoxLayout;
        bool first = true;
        for (const auto &[text, action] : buttons) {
            auto *b = first && primaryFirst ? primaryButton(text)
                                            : new account::AccountButton(text, {.fill = QColor(0xF3, 0xF4, 0xF6), .text = rgba(ui::palette::titleText), .radius = 22, .fontSize = 15});
            b->setFixedHeight(44);
            connect(b, &QPushButton::clicked, this, action);
            row->addWidget(b);
            m_buttons.append(b);
            first = false;
        }
        m_body->addLayout(row);
    };
    switch (view) {
    case View::uploading:
        m_body->addWidget(contentsLabel(QStringLiteral("正在上传文件..."), 14, 400, ui::palette::textGrey));
        for (const auto &[key, value] : s.uploadProgress) {
            const QString text = progressLine(key, value);
            QLabel *line = contentsLabel(text, 13, 400, ui::palette::titleText);
            line->setTextFormat(Qt::PlainText);
            // Allows the label to become narrower than its text, so a long name cannot widen the
            // scrolled page.
            line->setMinimumWidth(1);
            // A long name keeps its figure in view: the middle gives way.
            const int room = (isVisible() ? width() : dialogWidth) - 48;
            // The room is the dialog's width less the two 24 px side margins. Until the dialog is
            // visible its width is not settled, and the fixed dialogWidth is used.
            line->setText(QFontMetrics(line->font()).elidedText(text, Qt::ElideMiddle, room));
            line->setToolTip(text);
            m_body->addWidget(line);
            m_lines.append(line);
            auto *bar = new QProgressBar;
            bar->setTextVisible(false);
            bar->setFixedHeight(4);
            // What has gone: nothing yet at 0, nothing for a failed file (below 0).
            bar->setRange(0, 1000);
            // The bar counts in thousandths: 0.5 becomes 500, and a value of -1 is raised to 0.
            bar->setValue(int(std::clamp(value, 0.0, 1.0) * 1000));
            m_body->addWidget(bar);
        }
        m_body->addStretch(1);
        break;
    case View::finished: {
        auto *icon = new ui::IconView(QStringLiteral("check_circle"), 48, rgba(ui::palette::successGreen));
        m_body->addWidget(icon, 0, Qt::AlignHCenter);
        QLabel *done = contentsLabel(QStringLiteral("上传完成！"), 15, 500, ui::palette::titleText);
        m_body->addWidget(done, 0, Qt::AlignHCenter);
        m_body->addStretch(1);
        // This view can be rendered again while the dialog waits to close. The flag keeps it to
        // one timer, so closeRequested is not sent from here twice.
        if (!m_closeScheduled) {
            m_closeScheduled = true;
            QTimer::singleShot(800, this, [this] {
                Q_EMIT closeRequested();
                closeDialogOf(this, QVariant());
            });
        }
        break;
    }
    // Also the view seen for a moment when the screen opens the dialog with files already selected
    // and starts the upload itself shortly after.
    case View::ready:
        m_body->addWidget(contentsLabel(QStringLiteral("准备开始上传..."), 14, 400, ui::palette::textGrey));
        m_body->addStretch(1);
        addButtons({{QStringLiteral("开始上传"), [cubit, folderId] { if (cubit) cubit->uploadFiles(folderId); }},
                    {QStringLiteral("重新选择"), [cubit] { if (cubit) cubit->clearSelection(); }}},
                   true);
        break;
    case View::pick:
        m_body->addWidget(contentsLabel(QStringLiteral("请选择要上传的文件"), 14, 400, ui::palette::textGrey));
        m_body->addStretch(1);
        addButtons({{QStringLiteral("选择图片"), [cubit] { if (cubit) cubit->selectImages(); }},
                    {QStringLiteral("选择文件"), [cubit] { if (cubit) cubit->selectFiles(); }}},
                   true);
        // Cancel gets a row of its own in the neutral look, so that it does not compete with the
        // two ways to choose files.
        addButtons({{QStringLiteral("取消"), [this] {
                         Q_EMIT closeRequested();
                         closeDialogOf(this, QVariant());
                     }}},
                   false);
        break;
    }
}

// ---- rows ----

ResourceRowsView::ResourceRowsView(QWidget *parent) : QWidget(parent)
{
    // The list takes focus as a whole, and m_current tells which row the keys act on.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("我上传的"));
}

// Returns two texts, the name and the detail line, which paintEvent reads by position. Nothing is
// put between the time and the status, so a separator has to come from resourceStatusText.
QStringList ResourceRowsView::rowTexts(const ContentSourceRespVO &r)
{
    const QMap<QString, QString> when = DateTimeUtil::formatDateTime(r.createTime);
    const QString line = r.sizeFormatted.value_or(QStringLiteral("0 B")) + QLatin1Char(' ') + when.value(QStringLiteral("formattedDate"))
                         + QLatin1Char(' ') + when.value(QStringLiteral("formattedTime")) + resourceStatusText(r.status);
    return {r.name.value_or(QStringLiteral("未命名资源")), line};
}

void ResourceRowsView::setRows(QList<ContentSourceRespVO> rows, bool editing, QList<qint64> selected)
{
    m_rows = std::move(rows);
    m_editing = editing;
    m_selected = std::move(selected);
    // The current row must stay inside the new list. If it was 4 and only 3 rows remain, it
    // becomes 2; for an empty list the inner max turns -1 into 0.
    m_current = std::clamp(m_current, 0, std::max(0, int(m_rows.size()) - 1));
    // The widget is as tall as all its rows and leaves scrolling to the scroll area around it.
    setFixedHeight(int(m_rows.size()) * rowHeight);
    setVisible(!m_rows.isEmpty());
    update();
}

QSize ResourceRowsView::sizeHint() const { return {360, int(m_rows.size()) * rowHeight}; }

// A scroll area asks for this rectangle when it brings a focused widget into view, so the current
// row is offered in the place of a text cursor.
QVariant ResourceRowsView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // Otherwise a Tab into a list longer than the screen scrolls to its middle, and the
    // ringed row stays out of sight.
    if (query == Qt::ImCursorRectangle && !m_rows.isEmpty())
        return QRect(0, m_current * rowHeight, width(), rowHeight);
    return QWidget::inputMethodQuery(query);
}

void ResourceRowsView::paintEvent(QPaintEvent *event)
{
    if (m_rows.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect()), 24, 24);
    p.fillPath(panel, Qt::white);
    // Only rows touching the area to repaint are drawn, which keeps long lists cheap. An area from
    // 1.5 to 3.2 row heights covers rows 1 to 3.
    const int first = std::max(0, event->rect().top() / rowHeight);
    const int last = std::min(int(m_rows.size()) - 1, event->rect().bottom() / rowHeight);
    for (int i = first; i <= last; ++i) {
        const ContentSourceRespVO &r = m_rows.at(i);
        const QRectF row(0, i * rowHeight, width(), rowHeight);
        const QRectF icon(16, row.center().y() - 18, 36, 36);
        ui::KitIcons::paint(p, icon, resourceIconFor(r));
        const QStringList texts = rowTexts(r);
        const qreal x = icon.right() + 12;
        // In edit mode the mark begins 40 px from the right edge, so text that ends at 56 px
        // leaves a gap of 16. Otherwise the text runs up to the normal 16 px margin.
        const qreal right = m_editing ? width() - 56 : width() - 16;
        drawElided(p, QRectF(x, row.center().y() - 21, right - x, 22), texts.at(0), ui::AppFonts::font(15, 500),
                   rgba(ui::palette::titleText));
        drawElided(p, QRectF(x, row.center().y() + 3, right - x, 18), texts.at(1), ui::AppFonts::font(12),
                   rgba(ui::palette::symbolGrey));
        if (m_editing) {
            const QRectF mark(width() - 40, row.center().y() - 12, 24, 24);
            // The id falls back to 0 in the same way as when the screen builds its selection, or
            // the mark would not match.
            if (m_selected.contains(r.id.value_or(0))) {
                p.setPen(Qt::NoPen);
                p.setBrush(rgba(ui::palette::primary));
                p.drawEllipse(mark);
                p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                QPainterPath tick;
                tick.moveTo(mark.center() + QPointF(-5, 0));
                tick.lineTo(mark.center() + QPointF(-1.5, 3.5));
                tick.lineTo(mark.center() + QPointF(5, -3.5));
                p.setBrush(Qt::NoBrush);
                p.drawPath(tick);
            } else {
                p.setPen(QPen(QColor(0xC8, 0xCC, 0xD2), 1.5));
                p.setBrush(Qt::NoBrush);
                // Drawn 1 px inside the 24 px box, so the 1.5 px line does not reach beyond the
                // size of the filled mark.
                p.drawEllipse(mark.adjusted(1, 1, -1, -1));
            }
        }
        // The line starts below the text, not below the icon. The last row has none, as the panel
        // ends there.
        if (i + 1 < m_rows.size()) {
            p.setPen(QPen(rgba(ui::palette::navBorder), 1));
            p.drawLine(QPointF(x, row.bottom() - 0.5), QPointF(width() - 16, row.bottom() - 0.5));
        }
        if (i == m_current && ui::showsFocusRing(this))
            ui::paintFocusRing(p, row.adjusted(4, 4, -4, -4), 16);
    }
}

// The row follows from the height of the release, and one below the last row is ignored. The
// current row moves along, so the arrow keys continue from the row just tapped.
void ResourceRowsView::mouseReleaseEvent(QMouseEvent *event)
{
    const int index = int(event->position().y()) / rowHeight;
    if (index >= 0 && index < m_rows.size()) {
        m_current = index;
        Q_EMIT rowTapped(index);
    }
}

void ResourceRowsView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // Moves by one and stops at either end without wrapping round. In an empty list it stays
        // at 0.
        const int next = std::clamp(m_current + (event->key() == Qt::Key_Up ? -1 : 1), 0, std::max(0, int(m_rows.size()) - 1));
        m_current = next;
        update();
        // Keep the row in view inside the scroll area.
        for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
            if (auto *scroll = qobject_cast<QScrollArea *>(w)) {
                // The rows sit in a wrapper inside the scrolled column, so the position has to be
                // translated into that column's coordinates first.
                const QPoint top = mapTo(scroll->widget(), QPoint(0, next * rowHeight));
                // The target is the middle of the row with a margin of one row height above and
                // below, so half of each neighbouring row comes into view too.
                scroll->ensureVisible(0, top.y() + rowHeight / 2, 0, rowHeight);
                break;
            }
        }
        return;
    }
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The test matters for an empty list, where the current row is 0 but no such row exists.
        // Otherwise the keys act just like a tap.
        if (m_current < m_rows.size())
            Q_EMIT rowTapped(m_current);
        return;
    default: QWidget::keyPressEvent(event);
    }
}

void ResourceRowsView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // The ring around the current row is drawn in paintEvent, so gaining focus needs a repaint for
    // it to appear.
    update();
}

void ResourceRowsView::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // Without this repaint the ring could stay visible after the focus has moved on.
    update();
}

}  // namespace app
