/*
 * Builds a tickable list of files a repository returns and passes the ticked ones to a callback.
 * show() resolves the repository, starts load() and puts the page on screen; the constructor has
 * already laid out a loading label, an empty list and a disabled confirm button. load() fetches
 * one page from one of two sources, then fills m_items and the list rows in the same order.
 * confirm() relies on that shared order to map ticked rows back to items before it closes the
 * dialog.
 */
#include "app/ui/kit/resource_pick_page.h"

#include "app/core/utils/page_dialog.h"
#include "app/core/utils/platform_utils.h"
#include "app/data/repositories/memory_repository.h"
#include "app/di/service_locator.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace app {

namespace {

// load() requests page 1 and nothing further, so this is also the limit on how many files it asks
// for.
constexpr int kPickPageSize = 20;
constexpr int kResourceFileType = 2;

QString pickTitle(bool avatar) { return avatar ? QStringLiteral("分身资源") : QStringLiteral("最近文件"); }
QString pickLoadingText() { return QStringLiteral("加载中..."); }
QString pickEmptyText() { return QStringLiteral("暂无文件"); }
QString pickFailedText() { return QStringLiteral("加载失败"); }

// Joins name and size for one row: "a.pdf" with "2 MB" gives "a.pdf  ·  2 MB". A missing or empty
// size leaves the bare name, without a dangling separator.
QString rowText(const QString &name, const std::optional<QString> &size)
{
    return size && !size->isEmpty() ? name + QStringLiteral("  ·  ") + *size : name;
}

}  // namespace

ResourcePickPage::ResourcePickPage(std::shared_ptr<MemoryRepository> repository, std::optional<QString> avatarCode,
                                   Done done, QWidget *parent)
    : QWidget(parent), m_repository(std::move(repository)), m_avatarCode(std::move(avatarCode)), m_done(std::move(done))
{
    setObjectName(QStringLiteral("resourcePickPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(12);
    auto *title = new QLabel(pickTitle(m_avatarCode.has_value()), this);
    title->setFont(ui::AppFonts::font(16, 600));
    column->addWidget(title);
    m_status = new QLabel(pickLoadingText(), this);
    m_status->setFont(ui::AppFonts::font(13));
    m_status->setAlignment(Qt::AlignCenter);
    column->addWidget(m_status);
    m_list = new QListWidget(this);
    m_list->setFont(ui::AppFonts::font(14));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setUniformItemSizes(true);
    column->addWidget(m_list, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    m_confirm = new QPushButton(QStringLiteral("确定"), this);
    m_confirm->setEnabled(false);
    buttons->addWidget(cancel);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, [this] { PageDialog::pop(this); });
    connect(m_confirm, &QPushButton::clicked, this, &ResourcePickPage::confirm);
    // Recounts from the rows on every change instead of tracking a number, stopping at the first
    // tick. Filling the list in load() fires this too; the new rows are unticked, so the button
    // stays disabled.
    connect(m_list, &QListWidget::itemChanged, this, [this] {
        bool any = false;
        for (int i = 0; i < m_list->count() && !any; ++i)
            any = m_list->item(i)->checkState() == Qt::Checked;
        m_confirm->setEnabled(any);
    });
}

ResourcePickPage::~ResourcePickPage() = default;

void ResourcePickPage::show(std::optional<QString> avatarCode, Done done)
{
    // Stays null when no repository is registered; load() then reports the failure in the page
    // itself.
    std::shared_ptr<MemoryRepository> repository;
    if (serviceLocator().isRegistered<MemoryRepository>())
        repository = std::shared_ptr<MemoryRepository>(serviceLocator().make<MemoryRepository>());
    auto *page = new ResourcePickPage(std::move(repository), std::move(avatarCode), std::move(done));
    // The coroutine runs at once, up to its first suspension, and goes on after this task object
    // is dropped. The page can therefore appear with its loading text while the request is
    // pending.
    [[maybe_unused]] QCoro::Task<> loading = page->load();
    [[maybe_unused]] QCoro::Task<std::optional<QVariant>> shown = PlatformUtils::showPage(page, 480, 560);
}

QCoro::Task<> ResourcePickPage::load()
{
    // The page may be closed and destroyed while a request is awaited. This local guard outlives
    // it in the coroutine, so it must be checked after each co_await, before any member is
    // touched.
    const auto alive = m_scope.guard();
    QList<ResourceSelection> items;
    bool failed = !m_repository;
    if (m_repository && m_avatarCode) {
        const Result<IPageResourceFileRespVO> page =
            co_await m_repository->getResourceFilesPage(*m_avatarCode, 1, kPickPageSize, kResourceFileType);
        if (!alive)
            co_return;
        failed = !page.isSuccess();
        if (page.isSuccess()) {
            for (const ResourceFileRespVO &file : page.data().records.value_or(QList<ResourceFileRespVO>{}))
                items.append(file);
        }
    } else if (m_repository) {
        const Result<IPageChatSessionFileRespVO> page = co_await m_repository->getSessionFiles(1, kPickPageSize);
        if (!alive)
            co_return;
        failed = !page.isSuccess();
        if (page.isSuccess()) {
            for (const ChatSessionFileRespVO &file : page.data().records.value_or(QList<ChatSessionFileRespVO>{}))
                items.append(file);
        }
    }
    // Set together with the rows below, with no co_await in between, so row i stands for
    // m_items[i] whenever confirm() runs.
    m_items = items;
    m_list->clear();
    for (const ResourceSelection &item : std::as_const(m_items)) {
        QString text;
        if (const auto *resource = std::get_if<ResourceFileRespVO>(&item))
            text = rowText(resource->name.value_or(QString()), resource->sizeFormatted);
        else if (const auto *file = std::get_if<ChatSessionFileRespVO>(&item))
            text = rowText(file->fileName.value_or(QString()), file->fileSizeFormatted);
        auto *row = new QListWidgetItem(text, m_list);
        // Without the selectable flag a click cannot highlight a row; the tick is the one mark of
        // choice.
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        row->setCheckState(Qt::Unchecked);
    }
    // A failed load leaves no items, so either text shows over an empty list; with rows present
    // the label is hidden.
    m_status->setText(failed ? pickFailedText() : pickEmptyText());
    m_status->setVisible(failed || m_items.isEmpty());
}

void ResourcePickPage::confirm()
{
    // Rows 0 and 2 ticked out of three yield items 0 and 2, in that order. With nothing ticked the
    // page stays open and the callback is not run.
    QList<ResourceSelection> chosen;
    for (int i = 0; i < m_list->count() && i < m_items.size(); ++i) {
        if (m_list->item(i)->checkState() == Qt::Checked)
            chosen.append(m_items.at(i));
    }
    if (chosen.isEmpty())
        return;
    // Runs before the pop, while the page and its members still exist.
    if (m_done)
        m_done(chosen);
    PageDialog::pop(this);
}

}  // namespace app
