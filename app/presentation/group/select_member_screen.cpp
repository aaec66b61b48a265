/*
 * Shows the cubit's state as a searchable list of cards with a bar of the chosen over its lower
 * edge, and turns input back into calls on the cubit. Every state change runs render(), which
 * hands the rows to the model, the choice to the bar and the domains to the filter; the delegate
 * then paints from the model. confirm() awaits the request that fits the mode and closes the
 * picker with an answer. The screen owns the cubit and must initialise it before the content is
 * built, as title, button text and margins are read from the mode just once.
 */
#include "app/presentation/group/select_member_screen.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/services/toast/toast_util.h"
#include "app/core/utils/page_dialog.h"
#include "app/core/network/http_client.h"
#include "app/di/service_locator.h"
#include "app/presentation/frame/frame_style.h"
#include "app/presentation/login/login_widgets.h"
#include "app/routes/app_router.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/base_list_view.h"
#include "app/ui/kit/filter_menu_widget.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/group_avatar.h"
#include "app/ui/kit/image_loader.h"
#include "app/ui/kit/kit_icons.h"
#include "app/ui/kit/loading_dialog.h"
#include "app/ui/kit/navigation.h"

#include <QAction>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>

namespace app {

namespace {

constexpr int kPicture = 64;
constexpr int kChosen = 40;
// Neighbouring circles in the bar start 40 - 12 = 28 px apart, so each covers 12 px of the one
// before it.
constexpr int kOverlap = 12;

QString titleFor(SelectMemberMode mode)
{
    switch (mode) {
    case SelectMemberMode::addMember:
        return QStringLiteral("添加成员");
    case SelectMemberMode::removeMember:
        return QStringLiteral("移除成员");
    // Takes the text after the switch. With no default label, a compiler that checks enum switches
    // can point here when a mode is added.
    case SelectMemberMode::createGroup:
        break;
    }
    return QStringLiteral("选择成员");
}

// Two lines of grey text, the second cut with an ellipsis.
void paintTwoLines(QPainter &p, const QRectF &box, const QString &text, const QFont &font)
{
    const QFontMetricsF metrics(font);
    // A newline becomes a space, so an introduction written as several short paragraphs flows on
    // and fills both lines.
    QTextLayout layout(QString(text).replace(u'\n', u' '), font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = box.top();
    for (int n = 0; n < 2; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width decides how many characters the line takes, so textLength() is read only after
        // it is set.
        line.setLineWidth(box.width());
        // The second line gets the whole remaining text, not just its own share, or there would be
        // nothing to cut and no ellipsis. With 70 characters and a first line that takes 30, it is
        // given the other 40 and elidedText shortens them to the box.
        const QString part = n == 1 ? metrics.elidedText(layout.text().mid(line.textStart()), Qt::ElideRight, box.width())
                                    : layout.text().mid(line.textStart(), line.textLength());
        // drawText places the baseline at the point, hence the ascent added to the line's top.
        p.drawText(QPointF(box.left(), y + metrics.ascent()), part);
        y += metrics.lineSpacing();
    }
    layout.endLayout();
}

QString loadingTextFor(SelectMemberMode mode)
{
    switch (mode) {
    case SelectMemberMode::addMember:
        return QStringLiteral("添加成员中...");
    case SelectMemberMode::removeMember:
        return QStringLiteral("移除成员中...");
    case SelectMemberMode::createGroup:
        break;
    }
    return QStringLiteral("创建群组中...");
}

// Closes the picker with its answer when something holds it: its dialog, else the
// router's stack above the first page.
void closePicker(QWidget *picker, const QVariant &value)
{
    if (PageDialog::pop(picker, value))
        return;
    // A page on the router's stack is popped without the value; only the dialog hands it to
    // whoever opened the picker.
    if (AppRouter *router = AppRouter::root(); router && router->depth() > 1)
        router->pop();
}

// A task that has nothing to wait for. The list's callbacks must return a task even when the cubit
// is gone.
QCoro::Task<> nothingToLoad() { co_return; }

// A registered cubit is preferred. The caller takes over the result: the screen releases it from
// the unique_ptr and makes itself the parent.
std::unique_ptr<SelectMemberCubit> pickerHolder()
{
    ServiceLocator &locator = serviceLocator();
    if (locator.isRegistered<SelectMemberCubit>())
        return locator.make<SelectMemberCubit>();
    // Shown without the app's registrations: repositories of its own.
    return std::make_unique<SelectMemberCubit>(
        std::make_shared<PlatformAvatarRepositoryImpl>(std::make_shared<HttpClient>()),
        std::make_shared<GroupChatRepositoryImpl>(std::make_shared<HttpClient>()),
        std::make_shared<CodeTableRepositoryImpl>(std::make_shared<HttpClient>()), locator.find<AuthCubit>());
}

}  // namespace

// ---- MemberListModel ----

int MemberListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

// The delegate asks here only for ChosenRole and reads the rest through item(); the text roles
// serve accessibility and the view's defaults.
QVariant MemberListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const MemberItem &m = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return m.name;
    case Qt::AccessibleDescriptionRole:
        // On a chosen row the description says so in place of the introduction, as the card's
        // outline alone tells a screen reader nothing.
        return m_chosen.contains(m.id) ? QStringLiteral("已选择") : m.introduction;
    case ChosenRole:
        return m_chosen.contains(m.id);
    default:
        return {};
    }
}

// Picks the smallest signal that fits, since render() calls it on every state change: nothing or a
// changed flag for the same rows, an insertion for a list that only grew at its end, a reset for
// the rest. A reset makes the view lose its place, so it comes last.
void MemberListModel::setRows(const QList<MemberItem> &rows, const QStringList &chosen)
{
    // Compares the fields the card draws. MemberItem's own equality looks at the id alone and
    // would miss a new name or picture.
    const bool sameIds = rows.size() == m_rows.size() &&
                         std::equal(rows.begin(), rows.end(), m_rows.begin(), [](const MemberItem &a, const MemberItem &b) {
                             return a.id == b.id && a.name == b.name && a.avatarUrl == b.avatarUrl &&
                                    a.introduction == b.introduction;
                         });
    if (sameIds) {
        if (chosen == m_chosen)
            return;
        m_chosen = chosen;
        // With no rows the last index would be row -1, which is not valid for the signal.
        if (!m_rows.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {ChosenRole});
        return;
    }
    // Going from 20 rows to 40 with the same first 20 ids inserts rows 20 to 39. An empty model
    // passes as well, so its first page goes in as an insertion from row 0.
    if (rows.size() > m_rows.size() && std::equal(m_rows.begin(), m_rows.end(), rows.begin(),
                                                  [](const MemberItem &a, const MemberItem &b) { return a.id == b.id; })) {
        // A next page: only the new rows are inserted, so the view keeps its place.
        const int first = int(m_rows.size());
        // Must be called before m_rows changes, and its last row is inclusive, hence the - 1.
        beginInsertRows({}, first, int(rows.size()) - 1);
        m_rows = rows;
        m_chosen = chosen;
        endInsertRows();
        return;
    }
    beginResetModel();
    m_rows = rows;
    m_chosen = chosen;
    endResetModel();
}

// ---- MemberDelegate ----

MemberDelegate::MemberDelegate(ui::ImageSource *images, QObject *parent) : QStyledItemDelegate(parent), m_images(images) {}

QSize MemberDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // A row is 88 + 12 = 100 px high. The gap belongs to the row and paint() takes it off the
    // bottom again, so the two must use the same constants.
    return {option.rect.width(), kCardHeight + kGap};
}

void MemberDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The items are read from the model itself, so a proxy model put between it and the view would
    // leave the rows unpainted.
    const auto *model = qobject_cast<const MemberListModel *>(index.model());
    if (!model)
        return;
    const MemberItem &m = model->item(index.row());
    const bool chosen = index.data(MemberListModel::ChosenRole).toBool();
    QPainter &p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(option.rect).adjusted(16, 0, -16, -kGap);
    QPainterPath path;
    // Moved in by half a pixel so that the 1 px outline covers whole pixels instead of blurring
    // over two.
    path.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 24, 24);
    p.fillPath(path, Qt::white);
    if (chosen) {
        p.setPen(QPen(QColor::fromRgba(ui::palette::ink), 1));
        p.drawPath(path);
    }
    // On a chosen card the ring goes inside its outline.
    if ((option.state & QStyle::State_HasFocus) && option.widget && ui::showsFocusRing(option.widget)) {
        // The radius shrinks with the inset, 24 to 22, so the ring's corners stay parallel to the
        // outline.
        const qreal inset = chosen ? 2 : 0;
        ui::paintFocusRing(p, card.adjusted(inset, inset, -inset, -inset), 24 - inset);
    }
    const QRectF picture(card.left() + 12, card.top() + (card.height() - kPicture) / 2, kPicture, kPicture);
    ui::paintRoundPortrait(p, picture, m.avatarUrl, m_images);

    const qreal textLeft = picture.right() + 12;
    // In a row 360 px wide the card spans 16 to 344 and the picture 28 to 92; the text starts at
    // 104 and has 344 - 16 - 104 = 224 px.
    const qreal textWidth = card.right() - 16 - textLeft;
    const QFont nameFont = ui::AppFonts::font(14, 500);
    const QFont introFont = ui::AppFonts::font(12, 400);
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF introMetrics(introFont);
    // Room for two lines is reserved even when the introduction fills one, so the name stands at
    // the same height on every card that has an introduction. Without one the name is centred
    // alone.
    const qreal introHeight = m.introduction.isEmpty() ? 0 : 4 + introMetrics.lineSpacing() * 2;
    const qreal block = nameMetrics.height() + introHeight;
    qreal y = card.top() + (card.height() - block) / 2;
    p.setFont(nameFont);
    p.setPen(QColor::fromRgba(ui::palette::ink));
    p.drawText(QPointF(textLeft, y + nameMetrics.ascent()), nameMetrics.elidedText(m.name, Qt::ElideRight, textWidth));
    y += nameMetrics.height() + 4;
    if (!m.introduction.isEmpty()) {
        p.setFont(introFont);
        p.setPen(QColor::fromRgba(ui::palette::symbolGrey));
        paintTwoLines(p, QRectF(textLeft, y, textWidth, introMetrics.lineSpacing() * 2), m.introduction, introFont);
    }
    p.restore();
}

// ---- ChosenBar ----

ChosenBar::ChosenBar(ui::ImageSource *images, QWidget *parent) : QWidget(parent), m_images(images)
{
    // The extra 4 px hold the 2 px white rim above and below the circles.
    setFixedHeight(kChosen + 4);
}

// chosenBarRun settles how many pictures fit and whether a counter follows; width and painting
// both go by that one result, so it is computed here and kept.
void ChosenBar::setChosen(const QList<MemberItem> &chosen)
{
    m_chosen = chosen;
    m_run = chosenBarRun(int(chosen.size()));
    const int shown = m_run.pictures + (m_run.counter ? 1 : 0);
    // Three circles need 44 + 2 * 28 = 100 px: the last starts at 58, ends at 98 and has its rim
    // up to 100. With nothing chosen the bar takes no width at all.
    setFixedWidth(shown == 0 ? 0 : kChosen + 4 + (shown - 1) * (kChosen - kOverlap));
    QStringList names;
    for (const MemberItem &m : chosen)
        names.append(m.name);
    setAccessibleName(QStringLiteral("已选择：") + names.join(QStringLiteral("、")));
    update();
}

void ChosenBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int shown = m_run.pictures + (m_run.counter ? 1 : 0);
    for (int i = 0; i < shown; ++i) {
        const QRectF circle(2 + i * (kChosen - kOverlap), 2, kChosen, kChosen);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        // The white disc, 2 px larger, goes under each circle and over the previous one, which
        // keeps overlapping pictures apart. Painting from left to right matters for that.
        p.drawEllipse(circle.adjusted(-2, -2, 2, 2));
        if (i < m_run.pictures) {
            ui::paintRoundPortrait(p, circle, m_chosen[i].avatarUrl, m_images);
        } else {
            p.setBrush(QColor::fromRgba(ui::palette::primary));
            p.drawEllipse(circle);
            p.setPen(Qt::white);
            p.setFont(ui::AppFonts::font(14, 500));
            // The counter is set whenever this branch runs, because `shown` exceeds the number of
            // pictures only by it.
            p.drawText(circle, Qt::AlignCenter, *m_run.counter);
        }
    }
}

// ---- SelectMemberContent ----

SelectMemberContent::SelectMemberContent(SelectMemberCubit *cubit, AuthCubit *auth, QWidget *parent)
    : QWidget(parent), m_cubit(cubit), m_auth(auth), m_images(nullptr), m_search(new QLineEdit),
      m_filter(nullptr), m_model(new MemberListModel(this)), m_list(nullptr), m_bottom(new GroupCard(this, 24, true)),
      m_bar(nullptr), m_confirm(new BusyButton(QString()))
{
    setObjectName(QStringLiteral("selectMemberContent"));
    const SelectMemberMode mode = cubit->state().mode;
    // Made before the list and the bar, which both take it, so the callback may find either
    // pointer still null and has to test them.
    m_images = new ui::ImageSource(
        [this] {
            if (m_list)
                m_list->listView()->viewport()->update();
            if (m_bar)
                m_bar->update();
        },
        this);
    m_list = new ui::BaseListView(m_model, new MemberDelegate(m_images, this));

    // The search field: a pill with a thin cyan border and the search symbol at its end.
    m_search->setObjectName(QStringLiteral("selectMemberSearch"));
    m_search->setPlaceholderText(QStringLiteral("搜索"));
    m_search->setAccessibleName(QStringLiteral("搜索"));
    m_search->setFixedHeight(34);
    m_search->setFont(ui::AppFonts::font(14));
    m_search->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #7CEDFF; border-radius: 17px; background: white;"
                                           " padding: 0 8px 0 14px; }"
                                           "QLineEdit:focus { border: 1px solid #285EFF; }"));
    m_search->addAction(QIcon(ui::KitIcons::pixmap(QStringLiteral("search"), QSizeF(18, 18), devicePixelRatioF(),
                                                   QColor::fromRgba(ui::palette::symbolGrey))),
                        QLineEdit::TrailingPosition);
    useHintColour(m_search);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_cubit)
            m_cubit->search(text);
    });

    m_filter = new ui::FilterMenuWidget(
        {}, QVariant(),
        [this](const QVariant &value) {
            // An invalid value comes from the "全部" entry and means no domain. An empty but valid
            // string is a domain of its own and is passed on.
            if (m_cubit)
                m_cubit->selectDomain(value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt);
        },
        50, QColor::fromRgba(ui::palette::pageBackgroundLight), 0);
    m_filter->hide();

    auto *header = new QWidget;
    auto *headerColumn = new QVBoxLayout(header);
    // The filter is never shown when removing, so the header itself leaves 16 px under the search
    // field there.
    headerColumn->setContentsMargins(16, 8, 16, mode == SelectMemberMode::removeMember ? 16 : 0);
    headerColumn->setSpacing(4);
    headerColumn->addWidget(m_search);
    headerColumn->addWidget(m_filter);

    // The bottom bar lies over the list, so the padding matches its height and the last card can
    // be scrolled clear of it.
    m_list->setListPadding(QMargins(0, 8, 0, ChosenBar::kHeight));
    useThinScrollBars(m_list->listView());
    m_list->setItemTapped([this](const QModelIndex &index) {
        if (m_cubit && index.row() < m_model->rowCount())
            m_cubit->toggleMember(m_model->item(index.row()));
    });
    // The callbacks hold the cubit weakly and do not capture the widget, as the list may call them
    // after the cubit is gone. Neither lambda is itself a coroutine; it passes on the cubit's
    // task, so no capture is read after it has returned.
    QPointer<SelectMemberCubit> holder = cubit;
    m_list->setCallbacks(
        [holder]() -> QCoro::Task<> { return holder ? holder->refreshSearch() : nothingToLoad(); },
        [holder]() -> QCoro::Task<> { return holder ? holder->loadMore() : nothingToLoad(); });

    // The bottom bar over the list.
    m_bottom->setObjectName(QStringLiteral("selectMemberBottom"));
    m_bottom->setFixedHeight(ChosenBar::kHeight);
    auto *bottomRow = new QHBoxLayout(m_bottom);
    bottomRow->setContentsMargins(16, 0, 16, 0);
    m_bar = new ChosenBar(m_images);
    bottomRow->addWidget(m_bar);
    bottomRow->addStretch();
    m_confirm->setText(mode == SelectMemberMode::removeMember ? QStringLiteral("移除") : QStringLiteral("确定"));
    m_confirm->setObjectName(QStringLiteral("selectMemberConfirm"));
    m_confirm->setFixedSize(88, 40);
    m_confirm->setPrimary(true);
    bottomRow->addWidget(m_confirm);
    connect(m_confirm, &QAbstractButton::clicked, this, [this] { confirm(); });

    auto *bar = new ui::CustomNavigationBar({.title = titleFor(mode)});
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bar);
    column->addWidget(header);
    column->addWidget(m_list, 1);
    fillBackground(this, ui::palette::pageBackgroundLight);
    // The layout has just added the header and the list as later siblings, which would lie above
    // the bar; resizeEvent gives the bar its place, as it is in no layout.
    m_bottom->raise();

    connect(cubit, &StateHolder::changed, this, [this] { render(); });
    // init() ran before this connection existed, so the state it left is drawn by hand once.
    render();
}

// A typed keyword outranks the mode: nothing found reads the same whether creating, adding or
// removing.
QString SelectMemberContent::emptyText() const
{
    if (!m_cubit)
        return {};
    const SelectMemberState &s = m_cubit->state();
    if (!s.searchKeyword.isEmpty())
        return QStringLiteral("未找到相关分身");
    switch (s.mode) {
    case SelectMemberMode::addMember:
        return QStringLiteral("已添加所有分身");
    case SelectMemberMode::removeMember:
        return QStringLiteral("暂无成员");
    case SelectMemberMode::createGroup:
        break;
    }
    return QStringLiteral("请输入关键词搜索分身");
}

void SelectMemberContent::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_bottom->setGeometry(0, height() - ChosenBar::kHeight, width(), ChosenBar::kHeight);
    m_bottom->raise();
}

// Writes the whole state to the widgets, not a difference, so it can run at any time and in any
// number. The steps that would be costly to repeat, the rows and the filter's entries, check for a
// change first.
void SelectMemberContent::render()
{
    if (!m_cubit)
        return;
    const SelectMemberState &s = m_cubit->state();
    m_model->setRows(s.allMembers, s.selectedMemberIds);
    m_list->setState({.isLoading = s.loadingStatus == SelectMemberLoadingStatus::loading && s.allMembers.isEmpty(),
                      .errorMessage = s.error,
                      .hasMore = s.hasMore,
                      .emptyText = emptyText()});
    const bool showFilter = s.mode != SelectMemberMode::removeMember && !s.domainList.isEmpty();
    // Rebuilt only when the domains differ from those last shown; otherwise each typed letter
    // would replace the menu's entries.
    if (showFilter && s.domainList != m_shownDomains) {
        QList<ui::FilterMenuItem> items{{QStringLiteral("全部"), QVariant()}};
        // A domain without a value gets an empty string, not an invalid QVariant, which the menu's
        // callback would take for "全部".
        for (const CodeTableRespVO &d : s.domainList)
            items.append({d.name.value_or(QString()), d.value ? QVariant(*d.value) : QVariant(QString())});
        m_filter->setItems(items);
        m_shownDomains = s.domainList;
    }
    m_filter->setSelectedValue(s.selectedDomain ? QVariant(*s.selectedDomain) : QVariant());
    m_filter->setVisible(showFilter);
    m_bar->setChosen(s.selectedMembersDetail);
    const bool any = !s.selectedMemberIds.isEmpty();
    m_confirm->setEnabled(any);
    m_confirm->setColours(QColor::fromRgba(ui::palette::closeButtonFill),
                          any ? QColor(Qt::white) : QColor::fromRgba(ui::palette::symbolGrey));
    update();
}

// Started by a click and left to run, so the widget can be destroyed while a request is under way.
// The mode is copied and both objects are held weakly before the first co_await for that reason.
QCoro::Task<> SelectMemberContent::confirm()
{
    // isCreatingGroup stops a second click from sending the request again while the first is still
    // open.
    if (!m_cubit || m_cubit->state().selectedMemberIds.isEmpty() || m_cubit->state().isCreatingGroup)
        co_return;
    QPointer<SelectMemberContent> self(this);
    QPointer<SelectMemberCubit> cubit = m_cubit;
    const SelectMemberMode mode = cubit->state().mode;
    ui::LoadingDialog::showLoading(this, loadingTextFor(mode));
    bool ok = false;
    if (mode == SelectMemberMode::createGroup)
        ok = co_await cubit->createGroup(m_auth, generatedGroupName(cubit->state().selectedMembersDetail));
    else if (mode == SelectMemberMode::addMember)
        ok = co_await cubit->addMembers();
    else
        ok = co_await cubit->removeMembers();
    // From the co_await on, either may have been deleted; no member is touched before both are
    // tested.
    if (!self || !cubit)
        co_return;
    ui::LoadingDialog::dismiss(self);
    if (mode == SelectMemberMode::createGroup) {
        if (ok) {
            ToastUtil::showSuccess(QStringLiteral("创建群组成功"));
            // Creating answers with the new group's id, or an empty QVariant if the state has
            // none; adding and removing answer with true. Whoever opened the dialog must expect
            // the form that fits the mode.
            const std::optional<QString> created = cubit->state().createdGroupId;
            closePicker(self, created ? QVariant(*created) : QVariant());
        } else if (cubit->state().error) {
            ToastUtil::showError(*cubit->state().error);
        }
        co_return;
    }
    if (!ok)
        co_return;
    ToastUtil::showSuccess(mode == SelectMemberMode::addMember ? QStringLiteral("添加成员成功")
                                                               : QStringLiteral("移除成员成功"));
    closePicker(self, true);
}

// ---- SelectMemberScreen ----

SelectMemberScreen::SelectMemberScreen(SelectMemberRouteArgs args, std::unique_ptr<SelectMemberCubit> cubit,
                                       AuthCubit *auth, QWidget *parent)
    : QWidget(parent), m_cubit(cubit ? cubit.release() : pickerHolder().release()),
      m_content(nullptr)
{
    setObjectName(QStringLiteral("selectMemberScreen"));
    // After release() no smart pointer owns the cubit; from here on the page does, as its parent.
    m_cubit->setParent(this);
    // Only a raw pointer is kept past this block, so the page does not prolong the auth cubit's
    // life. The content holds it in a QPointer, which turns null when it goes.
    if (!auth) {
        if (std::shared_ptr<AuthCubit> shared = serviceLocator().find<AuthCubit>())
            auth = shared.get();
    }
    // The mode decides the page's title and header, so it is set before the view is made.
    m_cubit->init(args.mode, args.groupId, args.existingMemberIds);
    m_content = new SelectMemberContent(m_cubit, auth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content);
}

// Runs before QWidget's destructor deletes the children, so the cubit is closed while it and the
// content still exist.
SelectMemberScreen::~SelectMemberScreen() { m_cubit->close(); }

}  // namespace app
