/*
 * Shows the resources of one folder and lets the user add, select and delete them, either as a
 * general list or, in voice mode, as recordings only. Two state holders drive it: one carries the
 * list, selection and messages, the other the upload. Widgets pass user input to the holders, and
 * a change of the list's holder runs render, which copies the state back into the widgets. A
 * finished upload makes the list reload. Menus, pickers and uploads run as coroutines that can
 * outlast the screen, so they hold QPointers and check them after a wait.
 */
#include "app/presentation/folder_contents/folder_contents_views.h"
#include "app/ui/kit/snack_bar.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/services/wechat/wx_service.h"
#include "app/core/utils/page_dialog.h"
#include "app/core/utils/platform_utils.h"
#include "app/core/utils/signal_wait.h"
#include "app/data/repositories/memory_repository.h"
#include "app/di/service_locator.h"
#include "app/presentation/avatar_home/home_repository.h"
#include "app/presentation/account/account_widgets.h"
#include "app/presentation/folder_contents/voice_record_sheet.h"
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
#include "app/core/services/toast/toast_util.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace app {

namespace {

// A pause of the running coroutine (nothing is awaited but the time).
QCoro::Task<> pauseFor(std::chrono::milliseconds time)
{
    co_await waitForSignal(static_cast<QObject *>(nullptr), &QObject::destroyed, time);
}

// Text that is empty, not a whole number or out of range for qint64 gives nullopt rather than 0,
// so a missing id stays distinct from a real one: "42" gives 42, "4x" gives nullopt.
std::optional<qint64> numberOf(const QString &text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// The 68-high dashed add area with the plus picture; the whole panel is the target.
class AddArea : public FolderTapTarget {
public:
    // Only the look and the focus behaviour are set here. The tap itself comes from
    // FolderTapTarget, which calls onTap on a mouse release inside the panel or on Return, Enter
    // or Space.
    explicit AddArea(QWidget *parent = nullptr) : FolderTapTarget(parent)
    {
        setFixedHeight(68);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("添加"));
        setAccessibleName(QStringLiteral("添加"));
    }
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor ink = QColor::fromRgba(ui::palette::titleText);
        ink.setAlphaF(0.4);
        // Inset by 1 px, so the edge of the outline is not clipped by the widget. The focus ring
        // below follows the same box.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        paintDashedOutline(p, box, ink, 2, 16, 5);
        // The picture is 36 square, so starting 18 left of and above the centre puts it in the
        // middle at any panel width.
        ui::KitIcons::paint(p, QRectF(box.center().x() - 18, box.center().y() - 18, 36, 36),
                            QStringLiteral("assets/images/resource/resource_add_icon.png"));
        if (ui::showsFocusRing(this))
            ui::paintFocusRing(p, box, 16);
    }
};

account::AccountButton *textButton(const QString &text, QRgb colour)
{
    auto *b = new account::AccountButton(text, {.fill = Qt::transparent, .text = QColor::fromRgba(colour), .fontSize = 15});
    b->setFixedHeight(36);
    return b;
}

QLabel *screenLabel(const QString &text, int size, int weight, QRgb colour) { return folderLabel(text, size, weight, colour); }

}  // namespace

// The route hands its ids over as text. One that does not parse stays unset in the folder, and the
// callers below then fall back to 0 where they need a plain number.
FolderRespVO EditResourceScreen::folderFrom(const EditResourceRouteArgs &args)
{
    FolderRespVO folder;
    folder.id = numberOf(args.resourceId);
    folder.parentId = numberOf(args.parentId);
    folder.userId = numberOf(args.userId);
    folder.name = args.name;
    return folder;
}

// The folder is built from m_args because args has already been moved from by then. This needs
// m_args to be declared before m_folder in the class, since members are initialised in declaration
// order.
EditResourceScreen::EditResourceScreen(EditResourceRouteArgs args, Holders holders, AuthCubit *auth, QWidget *parent)
    : QWidget(parent), m_args(std::move(args)), m_folder(folderFrom(m_args)),
      m_auth(auth)
{
    // The registered AuthCubit is only a fallback for a missing argument. If none is registered
    // either, m_auth stays null, which importFromWechat treats like a missing token.
    if (!m_auth && serviceLocator().isRegistered<AuthCubit>())
        m_auth = serviceLocator().get<AuthCubit>().get();
    setObjectName(QStringLiteral("EditResourceScreen"));
    // A lambda, so the repository is only looked up when a default holder has to be built.
    const auto repository = [] { return homeRepository<MemoryRepository, MemoryRepositoryImpl>(); };
    // A holder passed in is taken over, otherwise one is made from the route's folder. Either way
    // the screen owns it through a unique_ptr and closes it in the destructor.
    m_contents = holders.contents ? std::move(holders.contents)
                                  : std::make_unique<EditResourceCubit>(repository(), m_folder.userId.value_or(0), m_folder.parentId,
                                                                        m_args.avatarCode);
    m_uploads = holders.uploads ? std::move(holders.uploads) : std::make_unique<EditUploadCubit>(repository(), m_args.avatarCode);

    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The icon is 20 px and the button 36 px with 8 px margins: 36 - 2 * 8 leaves exactly the
    // icon's size.
    auto *edit = new ui::IconView(QStringLiteral("assets/images/mine/mine_edit.png"), 20);
    auto *editTap = new account::TapRow(Qt::transparent, 14);
    editTap->setFixedSize(36, 36);
    editTap->setLabel(QStringLiteral("编辑"));
    auto *editLine = new QHBoxLayout(editTap);
    editLine->setContentsMargins(8, 8, 8, 8);
    editLine->addWidget(edit);
    connect(editTap, &account::TapRow::clicked, this, [this] { m_contents->enterEditMode(); });
    m_editButton = editTap;
    m_normalTop = new ui::CustomNavigationBar({.title = m_args.voiceMode ? QStringLiteral("录音纪要") : QStringLiteral("个人资源"),
                                               .rightView = editTap,
                                               .backButtonType = ui::BackButtonType::circle});
    column->addWidget(m_normalTop);

    // This bar stands in for the navigation bar while editing. Both live in the column, and render
    // shows one of them at a time.
    m_editTop = new QWidget;
    m_editTop->setFixedHeight(44);
    auto *editRow = new QHBoxLayout(m_editTop);
    editRow->setContentsMargins(8, 0, 8, 0);
    auto *cancel = textButton(QStringLiteral("取消"), ui::palette::primary);
    connect(cancel, &QPushButton::clicked, this, [this] { m_contents->exitEditMode(); });
    editRow->addWidget(cancel);
    m_selectionTitle = screenLabel(QString(), 16, 600, ui::palette::titleText);
    m_selectionTitle->setAlignment(Qt::AlignCenter);
    editRow->addWidget(m_selectionTitle, 1);
    auto *selectAll = textButton(QStringLiteral("全选"), ui::palette::primary);
    connect(selectAll, &QPushButton::clicked, this, [this] {
        // The count is compared with the rows on show, not with the holder's whole list, because
        // voice mode hides some of it. With 3 rows shown, 3 selected clears the selection, while 2
        // selected selects all 3.
        const QList<ContentSourceRespVO> shown = shownResources();
        if (m_contents->state().selectedResources.size() == shown.size()) {
            m_contents->unselectAll();
            return;
        }
        QList<qint64> ids;
        // A resource without an id stands as 0, the same fallback that a row tap and the row
        // painter use, so selection and marks agree.
        for (const ContentSourceRespVO &r : shown)
            ids.append(r.id.value_or(0));
        m_contents->selectAll(ids);
    });
    m_selectAll = selectAll;
    editRow->addWidget(selectAll);
    column->addWidget(m_editTop);

    m_column = new QWidget;
    m_column->setAttribute(Qt::WA_TranslucentBackground);
    auto *list = new QVBoxLayout(m_column);
    list->setContentsMargins(0, 0, 0, 24);
    list->setSpacing(0);
    auto *addWrap = new QWidget;
    auto *addLine = new QVBoxLayout(addWrap);
    addLine->setContentsMargins(16, 16, 16, 16);
    auto *add = new AddArea;
    add->onTap = [this] { openAdd(); };
    addLine->addWidget(add);
    m_addArea = add;
    list->addWidget(addWrap);
    m_header = screenLabel(QStringLiteral("我上传的"), 16, 600, ui::palette::titleText);
    m_header->setContentsMargins(16, 0, 16, 12);
    list->addWidget(m_header);
    auto *rowsWrap = new QWidget;
    auto *rowsLine = new QVBoxLayout(rowsWrap);
    rowsLine->setContentsMargins(16, 8, 16, 0);
    m_rows = new ResourceRowsView;
    rowsLine->addWidget(m_rows);
    list->addWidget(rowsWrap);
    m_stateView = new ui::StateHandlerWidget;
    m_stateView->setAuthCubit(m_auth.data());
    m_stateView->setMinimumHeight(200);
    list->addWidget(m_stateView, 1);
    list->addStretch(0);
    // Taps count only in edit mode. The index refers to the rows last given to m_rows, which in
    // voice mode are a filtered list, so it must be looked up there and not in the holder's
    // resources.
    connect(m_rows, &ResourceRowsView::rowTapped, this, [this](int index) {
        if (!m_contents->state().isEditing || index >= m_rows->rows().size())
            return;
        m_contents->toggleResourceSelection(m_rows->rows().at(index).id.value_or(0));
    });

    QScrollArea *scroll = account::scrollColumn(m_column);
    // The refresh callbacks capture this pointer instead of the screen. It turns null once the
    // holder is deleted, so a late pull does nothing.
    QPointer<EditResourceCubit> contents = m_contents.get();
    m_pull = new ui::PullToRefreshWidget(scroll, {.onRefresh = [contents]() -> QCoro::Task<> {
                                                      if (contents)
                                                          contents->refreshResources();
                                                      co_return;
                                                  },
                                                  .onLoading = [contents]() -> QCoro::Task<> {
                                                      // A further pull while a page is still loading, or
                                                      // after the last page, must not request another one.
                                                      if (contents && !contents->state().isLoadingMore && contents->state().hasMore)
                                                          contents->loadMoreResources();
                                                      co_return;
                                                  },
                                                  .enablePullUp = false});
    column->addWidget(m_pull, 1);

    // The bar is 80 high with 16 px margins, which leaves 48 for the delete button. Its radius of
    // 24 is half of that, so its ends are fully round.
    m_bottomBar = new QWidget;
    m_bottomBar->setFixedHeight(80);
    m_bottomBar->setAutoFillBackground(true);
    QPalette white = m_bottomBar->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_bottomBar->setPalette(white);
    auto *shadow = new QGraphicsDropShadowEffect(m_bottomBar);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, -2);
    shadow->setColor(QColor(0, 0, 0, 20));
    m_bottomBar->setGraphicsEffect(shadow);
    auto *bottomLine = new QHBoxLayout(m_bottomBar);
    bottomLine->setContentsMargins(16, 16, 16, 16);
    m_delete = new account::AccountButton(QStringLiteral("删除(0)"),
                                          {.fill = QColor::fromRgba(ui::palette::error), .text = Qt::white, .radius = 24, .fontSize = 16});
    connect(m_delete, &QPushButton::clicked, this, [this] { m_contents->deleteSelectedResources(); });
    bottomLine->addWidget(m_delete);
    column->addWidget(m_bottomBar);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new ui::CustomBgView(page, QStringLiteral("assets/images/page_bg.png"),
                                          QColor::fromRgba(ui::palette::pageBackgroundLight)));

    // The signals are connected, and the widgets put in their starting state, before loading
    // begins. Any change that loading causes then finds a complete screen to update.
    connect(m_contents.get(), &StateHolder::changed, this, &EditResourceScreen::followContents);
    connect(m_uploads.get(), &StateHolder::changed, this, &EditResourceScreen::followUploads);
    render();
    m_contents->loadResources();
}

EditResourceScreen::~EditResourceScreen()
{
    // Both holders are closed while the screen's members still exist. The unique_ptrs delete them
    // afterwards, which turns the QPointers in waiting callbacks and coroutines null.
    m_uploads->close();
    m_contents->close();
}

// The rows, the header, the empty view and the select-all button all use this list, so they agree
// on what counts as shown. In voice mode, "a.mp3" stays and an untyped "b.pdf" drops out.
QList<ContentSourceRespVO> EditResourceScreen::shownResources() const
{
    const QList<ContentSourceRespVO> &all = m_contents->state().resources;
    if (!m_args.voiceMode)
        return all;
    QList<ContentSourceRespVO> shown;
    for (const ContentSourceRespVO &r : all) {
        if (isAudioResource(r))
            shown.append(r);
    }
    return shown;
}

void EditResourceScreen::followContents()
{
    const EditResourceState &s = m_contents->state();
    // An error takes precedence when both messages are set.
    const std::optional<QString> message = s.error ? s.error : s.successMessage;
    if (message) {
        ui::SnackBar::showIn(this, ui::plainSnack(*message));
        // The message has to be cleared, or the next change of state would show it again. Clearing
        // waits for the next turn of the event loop, because it changes the very state whose
        // signal is being handled here.
        QTimer::singleShot(0, this, [this] { m_contents->clearMessages(); });
    }
    render();
}

void EditResourceScreen::followUploads()
{
    const EditUploadState &s = m_uploads->state();
    // Changes during an upload, and those without any uploaded file, such as a new selection, do
    // not concern the list.
    if (s.isUploading || s.uploadedFiles.isEmpty())
        return;
    m_contents->refreshResources();
    QPointer<EditUploadCubit> uploads = m_uploads.get();
    // EditUploadDialog closes itself 800 ms after it shows the finished view. The reset comes at
    // 1000 ms, so the dialog does not fall back to its file-choosing view before it closes.
    QTimer::singleShot(1000, this, [uploads] {
        if (uploads)
            uploads->reset();
    });
}

// Copies the whole state into the widgets on each call, so it can run at any time and in any
// number. Nothing here changes the holders.
void EditResourceScreen::render()
{
    const EditResourceState &s = m_contents->state();
    const QList<ContentSourceRespVO> shown = shownResources();
    const bool editing = s.isEditing;
    m_normalTop->setVisible(!editing);
    m_editTop->setVisible(editing);
    m_bottomBar->setVisible(editing);
    m_selectionTitle->setText(QStringLiteral("已选中") + QString::number(s.selectedResources.size()) + QStringLiteral("个文件"));
    // The cast relies on the constructor having stored an AccountButton, which is a QPushButton.
    // The test for an empty list is needed because 0 selected of 0 shown would otherwise count as
    // everything selected.
    static_cast<QPushButton *>(m_selectAll)
        ->setText(!shown.isEmpty() && s.selectedResources.size() == shown.size() ? QStringLiteral("取消全选") : QStringLiteral("全选"));
    m_delete->setText(QStringLiteral("删除(") + QString::number(s.selectedResources.size()) + QStringLiteral(")"));
    m_delete->setEnabled(!s.selectedResources.isEmpty());
    // The wrapper is hidden, not just the area inside it, so its 16 px margins take up no room in
    // edit mode.
    m_addArea->parentWidget()->setVisible(!editing);
    m_header->setVisible(!editing && !shown.isEmpty());
    m_rows->setRows(shown, editing, s.selectedResources);
    // Empty refers to the filtered list: in voice mode a folder that holds only documents shows
    // the empty view too.
    const bool empty = shown.isEmpty();
    m_stateView->setVisible(empty);
    if (empty) {
        QPointer<EditResourceCubit> contents = m_contents.get();
        // Loading more while currentPage is still 0 is the first page on its way, so it counts as
        // loading and not as an empty folder.
        m_stateView->setConfig({.isLoading = s.isLoading || (s.isLoadingMore && s.currentPage == 0),
                                .errorMessage = s.loadFailure,
                                .isEmpty = true,
                                .emptyText = QStringLiteral("暂无资源数据"),
                                .onRetry = [contents] {
                                    if (contents)
                                        contents->refreshResources();
                                }});
    }
    m_pull->setEnablePullUp(s.hasMore);
}

// Voice mode goes straight to the recording sheet, while the general list offers the menu first.
void EditResourceScreen::openAdd()
{
    if (m_args.voiceMode) {
        QPointer<EditResourceScreen> self = this;
        auto *sheet = new VoiceRecordBottomSheet(
            [self](QString path) -> QCoro::Task<bool> {
                if (!self)
                    co_return false;
                co_return co_await self->uploadVoiceNote(path);
            },
            m_uploads.get());
        // The lambda captures nothing on purpose. Its parameters are copied into the coroutine
        // frame, whereas captures would live in this temporary lambda object and be gone after the
        // first wait.
        [](QPointer<EditResourceScreen> screen, VoiceRecordBottomSheet *page) -> QCoro::Task<> {
            const std::optional<QVariant> answer = co_await PlatformUtils::showPage(page, 420, VoiceRecordBottomSheet::sheetHeight, false,
                                                                                    PageDialogForm::sheet);
            if (screen && answer && answer->toBool())
                screen->m_contents->refreshResources();
        }(self, sheet);
        return;
    }
    QPointer<EditResourceScreen> self = this;
    showAddResourceMenu([self](AddResourceOption option) {
        // The menu calls this before it closes itself, so the next sheet or picker waits 300 ms to
        // let it go. The screen may disappear in that time, hence the second check.
        QTimer::singleShot(300, self, [self, option] {
            if (self)
                self->handleOption(option);
        });
    });
}

// Runs one menu choice to its end. Text and link open a sheet, the three file sources fill the
// upload holder and then share startUploadFlow, and WeChat goes its own way.
QCoro::Task<> EditResourceScreen::handleOption(AddResourceOption option)
{
    QPointer<EditResourceScreen> self = this;
    switch (option) {
    case AddResourceOption::addText:
    case AddResourceOption::pasteLink: {
        QWidget *sheet = option == AddResourceOption::addText ? static_cast<QWidget *>(new AddResourceTxtView(m_folder, m_args.avatarCode))
                                                              : new AddResourceLinkView(m_folder, m_args.avatarCode);
        // Both sheets answer true once their cubit reports the submit and false from the close
        // button. Only true reloads the list.
        const std::optional<QVariant> answer = co_await PlatformUtils::showPage(sheet, 420, 288, true, PageDialogForm::sheet);
        if (self && answer && answer->toBool())
            self->m_contents->refreshResources();
        co_return;
    }
    case AddResourceOption::takePhoto:
    case AddResourceOption::uploadImage:
    case AddResourceOption::localFolder: {
        EditUploadCubit *uploads = m_uploads.get();
        // The holder belongs to the screen and can go with it while a picker is open. The raw
        // pointer may be read again only after this guard has been checked.
        const auto alive = QPointer<EditUploadCubit>(uploads);
        if (option == AddResourceOption::takePhoto)
            co_await uploads->takePhoto();
        else if (option == AddResourceOption::uploadImage)
            co_await uploads->selectImages();
        else
            co_await uploads->selectFiles();
        // An empty selection, as after a cancelled picker, ends here without opening the upload
        // dialog.
        if (!self || !alive || uploads->state().selectedFiles.isEmpty())
            co_return;
        co_await self->startUploadFlow();
        co_return;
    }
    case AddResourceOption::importWechatFile:
        co_await importFromWechat();
        co_return;
    }
    // Each case above returns, so this line is reached only for a value that has no case.
    qWarning().noquote() << QStringLiteral("未知的菜单选项: ") + addResourceOptionName(option);
}

// The dialog is not awaited, so the caller carries on and starts the upload while it is open. It
// follows the same upload holder and closes itself when that has finished.
void EditResourceScreen::showUploadDialog()
{
    auto *dialog = new EditUploadDialog(m_uploads.get(), m_folder.id.value_or(0));
    PlatformUtils::showPage(dialog, EditUploadDialog::dialogWidth, 300, false);
}

QCoro::Task<> EditResourceScreen::startUploadFlow()
{
    QPointer<EditResourceScreen> self = this;
    showUploadDialog();
    // The short pause lets the dialog appear first. Until the upload starts, it shows its ready
    // view, because files are selected but none is uploading.
    co_await pauseFor(std::chrono::milliseconds(100));
    if (self)
        self->m_uploads->uploadFiles(self->m_folder.id.value_or(0));
}

QCoro::Task<> EditResourceScreen::importFromWechat()
{
    // Without a signed-in user there is no token to pass on, and the import ends quietly before
    // anything is launched.
    const std::optional<QString> token = m_auth ? m_auth->state().token : std::nullopt;
    if (!token || token->isEmpty())
        co_return;
    QMap<QString, QString> params{{QStringLiteral("mode"), QStringLiteral("app_memory")},
                                  {QStringLiteral("expertId"), m_args.avatarCode.value_or(QString())},
                                  {QStringLiteral("folderId"), m_args.resourceId},
                                  {QStringLiteral("token"), *token}};
    QPointer<EditResourceScreen> self = this;
    QPointer<EditResourceCubit> contents = m_contents.get();
    // The answer may arrive long after this coroutine has ended, so the callback holds only a
    // guarded pointer to the list's holder. An errCode of 0 reloads the list; any other leaves it
    // alone.
    const std::function<void(const WeChatResponse &)> onResult = [contents](const WeChatResponse &response) {
        if (response.errCode == 0 && contents)
            contents->refreshResources();
    };
    try {
        co_await WXService::instance()->launchFilePickerMiniProgram(onResult, params);
    } catch (...) {
        // No client on this computer: the user is told, as a share is. The parameters carry
        // the access token, so nothing of them is printed.
        if (self)
            ui::SnackBar::showIn(self, ui::plainSnack(QStringLiteral("微信未安装")));
    }
}

// Uploads one recording and tells the sheet whether it worked. True needs at least one uploaded
// file and no error.
QCoro::Task<bool> EditResourceScreen::uploadVoiceNote(QString path)
{
    QPointer<EditResourceScreen> self = this;
    const qint64 folderId = m_folder.id.value_or(0);
    // The id is 0 when the route gave none or one that is not a number. The check comes before the
    // upload holder is touched, so a refused recording leaves no selection behind.
    if (folderId == 0) {
        ui::SnackBar::showIn(this, ui::plainSnack(QStringLiteral("未找到录音文件夹信息"), std::chrono::seconds(4)));
        co_return false;
    }
    m_uploads->setSelectedFiles({path});
    showUploadDialog();
    co_await pauseFor(std::chrono::milliseconds(100));
    if (!self)
        co_return false;
    QPointer<EditUploadCubit> uploads = self->m_uploads.get();
    // Awaited here, unlike in startUploadFlow, because the sheet needs the outcome.
    co_await uploads->uploadFiles(folderId);
    if (!uploads)
        co_return false;
    // The uploaded files can still be read at this point, since followUploads resets the holder
    // only a second after the upload ends.
    co_return !uploads->state().uploadedFiles.isEmpty() && !uploads->state().error;
}

}  // namespace app
