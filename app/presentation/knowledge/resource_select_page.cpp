#include "app/presentation/knowledge/resource_select_page.h"

#include "app/core/network/http_client.h"
#include "app/core/utils/date_time_util.h"
#include "app/core/utils/page_dialog.h"
#include "app/core/utils/platform_utils.h"
#include "app/di/service_locator.h"
#include "app/presentation/group/group_widgets.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/base_list_view.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/kit_icons.h"

#include <QAction>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace app {

namespace {

constexpr int kSelectRowHeight = 64;

std::shared_ptr<MemoryRepository> selectRepository()
{
    if (serviceLocator().isRegistered<MemoryRepository>())
        return std::shared_ptr<MemoryRepository>(serviceLocator().make<MemoryRepository>());
    return std::make_shared<MemoryRepositoryImpl>(std::make_shared<HttpClient>());
}

QString confirmText(qsizetype ticked)
{
    return ticked > 0 ? QStringLiteral("添加(%1)").arg(ticked) : QStringLiteral("添加");
}

}  // namespace

// ---- ResourceSelectModel ----

int ResourceSelectModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant ResourceSelectModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const ResourceSelection &item = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return resourceSelectionName(item);
    case Qt::AccessibleDescriptionRole:
        return m_ticked.contains(key(index.row())) ? QStringLiteral("已选择") : resourceSelectionSize(item);
    case TickedRole:
        return m_ticked.contains(key(index.row()));
    case IconRole:
        return resourceIconForName(resourceSelectionName(item));
    case SizeRole:
        return resourceSelectionSize(item);
    case DateRole:
    case TimeRole: {
        const QString stamp = resourceSelectionTime(item);
        bool number = false;
        stamp.toLongLong(&number);
        // Epoch milliseconds, else an ISO date-time; anything else shows nothing.
        const QDateTime when = number ? DateTimeUtil::timestampToDateTime(stamp)
                                      : QDateTime::fromString(QString(stamp).replace(u' ', u'T'), Qt::ISODateWithMs);
        if (stamp.isEmpty() || !when.isValid())
            return QString();
        return role == DateRole ? DateTimeUtil::formatDateOnly(when) : DateTimeUtil::formatTimeOnly(when);
    }
    default:
        return {};
    }
}

void ResourceSelectModel::setRows(const QList<ResourceSelection> &rows, const QStringList &keys, const QStringList &ticked)
{
    if (rows == m_rows) {
        if (ticked == m_ticked && keys == m_keys)
            return;
        m_keys = keys;
        m_ticked = ticked;
        if (!m_rows.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {TickedRole, Qt::AccessibleDescriptionRole});
        return;
    }
    if (rows.size() > m_rows.size() && std::equal(m_rows.begin(), m_rows.end(), rows.begin())) {
        // A next page: only the new rows go in, so the view keeps its place.
        beginInsertRows({}, int(m_rows.size()), int(rows.size()) - 1);
        m_rows = rows;
        m_keys = keys;
        m_ticked = ticked;
        endInsertRows();
        return;
    }
    beginResetModel();
    m_rows = rows;
    m_keys = keys;
    m_ticked = ticked;
    endResetModel();
}

// ---- ResourceSelectDelegate ----

QSize ResourceSelectDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), kSelectRowHeight};
}

void ResourceSelectDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QPainter &p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF row = QRectF(option.rect).adjusted(8, 2, -8, -2);
    if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus)) {
        QPainterPath back;
        back.addRoundedRect(row, 10, 10);
        p.fillPath(back, QColor::fromRgba(ui::palette::fieldFill));
    }
    if ((option.state & QStyle::State_HasFocus) && option.widget && ui::showsFocusRing(option.widget))
        ui::paintFocusRing(p, row, 10);
    const bool ticked = index.data(ResourceSelectModel::TickedRole).toBool();
    const QRectF box(row.left() + 12, row.center().y() - 9, 18, 18);
    if (ticked) {
        QPainterPath path;
        path.addRoundedRect(box, 4, 4);
        p.fillPath(path, QColor::fromRgba(ui::palette::primary));
        ui::KitIcons::paint(p, box.adjusted(2, 2, -2, -2), QStringLiteral("knowledge_tick"), Qt::white);
    } else {
        p.setPen(QPen(QColor::fromRgba(ui::palette::iconDark), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    }
    const QRectF tile(box.right() + 14, row.center().y() - 20, 40, 40);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, 8, 8);
    p.fillPath(tilePath, QColor::fromRgba(ui::palette::bannerGrey));
    ui::KitIcons::paint(p, QRectF(tile.center().x() - 11.25, tile.center().y() - 12, 22.5, 24),
                        index.data(ResourceSelectModel::IconRole).toString());

    const qreal left = tile.right() + 12;
    const qreal width = row.right() - 12 - left;
    const QFont nameFont = ui::AppFonts::font(14, 500);
    const QFontMetricsF nameMetrics(nameFont);
    p.setFont(nameFont);
    p.setPen(QColor::fromRgba(ui::palette::ink));
    const qreal top = row.center().y() - (nameMetrics.height() + 4 + 16) / 2;
    p.drawText(QPointF(left, top + nameMetrics.ascent()),
               nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, width));
    const QFont metaFont = ui::AppFonts::font(12);
    const QFontMetricsF metaMetrics(metaFont);
    QStringList meta;
    for (int role : {int(ResourceSelectModel::SizeRole), int(ResourceSelectModel::DateRole), int(ResourceSelectModel::TimeRole)}) {
        const QString text = index.data(role).toString();
        if (!text.isEmpty())
            meta << text;
    }
    p.setFont(metaFont);
    p.setPen(QColor::fromRgba(ui::palette::hintText));
    p.drawText(QPointF(left, top + nameMetrics.height() + 4 + metaMetrics.ascent()),
               metaMetrics.elidedText(meta.join(QStringLiteral("   ")), Qt::ElideRight, width));
    p.restore();
}

// ---- ResourceSelectPage ----

ResourceSelectPage::ResourceSelectPage(std::unique_ptr<ResourceSelectCubit> cubit, Done done, QWidget *parent)
    : QWidget(parent), m_cubit(std::move(cubit)), m_done(std::move(done)), m_search(new QLineEdit(this)),
      m_model(new ResourceSelectModel(this)),
      m_list(new ui::BaseListView(m_model, new ResourceSelectDelegate(this), this)),
      m_cancel(new BusyButton(QStringLiteral("取消"), this)), m_confirm(new BusyButton(confirmText(0), this))
{
    setObjectName(QStringLiteral("resourceSelectPage"));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(14);
    auto *title = new QLabel(m_cubit->state().type == ResourceSelectType::avatarResource ? QStringLiteral("分身资源")
                                                                                        : QStringLiteral("最近文件"),
                             this);
    title->setFont(ui::AppFonts::font(18, 600));
    column->addWidget(title);

    m_search->setObjectName(QStringLiteral("resourceSelectSearch"));
    m_search->setPlaceholderText(QStringLiteral("搜索"));
    m_search->setAccessibleName(QStringLiteral("搜索"));
    m_search->setFixedHeight(36);
    m_search->setFont(ui::AppFonts::font(14));
    m_search->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid transparent; border-radius: 18px;"
                                           " background: #F5F6F8; padding: 0 14px; }"
                                           "QLineEdit:focus { border: 1px solid #0068FD; }"));
    m_search->addAction(QIcon(ui::KitIcons::pixmap(QStringLiteral("search"), QSizeF(18, 18), devicePixelRatioF(),
                                                   QColor::fromRgba(ui::palette::symbolGrey))),
                        QLineEdit::LeadingPosition);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) { m_cubit->setKeyword(text); });
    column->addWidget(m_search);

    m_list->setCallbacks([this] { return m_cubit->loadData(); }, [this] { return m_cubit->loadMore(); });
    m_list->setListPadding(QMargins(0, 0, 0, 0));
    useThinScrollBars(m_list->listView());
    m_list->setItemTapped([this](const QModelIndex &index) {
        if (index.isValid() && index.row() < m_model->rowCount())
            m_cubit->toggle(m_model->key(index.row()));
    });
    column->addWidget(m_list, 1);

    auto *bar = new QHBoxLayout;
    bar->setSpacing(12);
    bar->addStretch(1);
    m_cancel->setColours(QColor::fromRgba(ui::palette::fieldFill), QColor::fromRgba(ui::palette::ink));
    m_cancel->setFixedSize(96, 38);
    m_confirm->setFixedSize(112, 38);
    m_confirm->setObjectName(QStringLiteral("resourceSelectConfirm"));
    bar->addWidget(m_cancel);
    bar->addWidget(m_confirm);
    column->addLayout(bar);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { PageDialog::pop(this); });
    connect(m_confirm, &QAbstractButton::clicked, this, &ResourceSelectPage::confirm);

    connect(m_cubit.get(), &StateHolder::changed, this, &ResourceSelectPage::render);
    render();
}

ResourceSelectPage::~ResourceSelectPage()
{
    if (m_cubit)
        m_cubit->close();
}

void ResourceSelectPage::show(Done done, ResourceSelectType type, std::optional<QString> avatarCode)
{
    auto cubit = std::make_unique<ResourceSelectCubit>(selectRepository(), type, std::move(avatarCode));
    auto *page = new ResourceSelectPage(std::move(cubit), std::move(done));
    [[maybe_unused]] QCoro::Task<> loading = page->cubit()->loadData();
    [[maybe_unused]] QCoro::Task<std::optional<QVariant>> shown = PlatformUtils::showPage(page, 824, 560);
}

void ResourceSelectPage::render()
{
    const ResourceSelectState &s = m_cubit->state();
    QList<ResourceSelection> shown;
    QStringList keys;
    for (const qsizetype row : s.visibleRows()) {
        shown.append(s.items.at(row));
        keys.append(s.keyAt(row));
    }
    m_model->setRows(shown, keys, s.selectedIds);
    ui::BaseListView::State list;
    list.isLoading = s.isLoading && shown.isEmpty();
    list.errorMessage = shown.isEmpty() ? s.error : std::nullopt;
    // The filter reads loaded rows only, so further pages keep coming while it is set.
    list.hasMore = s.hasMore;
    list.emptyText = QStringLiteral("暂无数据");
    m_list->setState(list);
    // The bar changes only with the count.
    const int count = int(s.selectedItems().size());
    if (count == m_shownCount)
        return;
    m_shownCount = count;
    m_confirm->setText(confirmText(count));
    m_confirm->setEnabled(count > 0);
    m_confirm->setColours(QColor::fromRgba(count > 0 ? ui::palette::primary : ui::palette::closeButtonFill),
                          QColor::fromRgba(count > 0 ? ui::palette::white : ui::palette::reviewGrey));
}

void ResourceSelectPage::confirm()
{
    const QList<ResourceSelection> chosen = m_cubit->takeSelected();
    if (chosen.isEmpty())
        return;
    if (m_done)
        m_done(chosen);
    PageDialog::pop(this);
}

}  // namespace app
