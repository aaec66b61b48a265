// A folder of the knowledge library: the contents page in both modes (empty, filled,
// editing, failed), the add menu, the text and link sheets, the upload dialog's four
// views and the voice-note sheet; over a service that never answers.

#include "tests/gallery/gallery.h"

#include "app/core/utils/page_dialog.h"

#include "app/core/network/http_client.h"
#include "app/data/repositories/memory_repository.h"
#include "app/presentation/folder_contents/folder_contents_views.h"
#include "app/presentation/folder_contents/voice_record_sheet.h"

#include <QLineEdit>
#include <QPlainTextEdit>

using namespace app;

namespace gallery_folders {

// Registers preview entries for a folder's contents page, its sheets and its upload dialog.
// Builder functions make the real widgets over a repository whose service leaves requests hanging,
// then push a hand-made state into the cubit behind the widget, so what is drawn comes from that
// state and not from a reply. The registration block at the end ties a name and a size to a lambda
// that calls one of these builders. Builders keep a raw pointer to the cubit when ownership moves
// into the screen, because the state is emitted after the move.
const QSize kPhone{375, 812};

// Returns a new repository and HTTP client on each call, while the service address behind them is
// shared.
std::shared_ptr<MemoryRepository> stalledMemory()
{
    // A function-local static, so the service is started once, on the first call, and later calls
    // reuse its address.
    static const QString base = gallery::stallingService({{"POST", "/api/v2/memory/page/by-parent"}, {"POST", "/api/v2/memory/create"},
                                                          {"POST", "/api/v2/memory/upload"}});
    return std::make_shared<MemoryRepositoryImpl>(std::make_shared<HttpClient>(base));
}

// Builds one list row from its index. Names and types repeat after eight rows, and the id is 100 +
// i, which the selection in screen() relies on.
ContentSourceRespVO row(int i, bool longTexts)
{
    static const char *names[] = {"年度报告.pdf", "会议纪要.docx", "预算.xlsx", "说明.txt", "合影.jpg", "发布会.mp4", "访谈.mp3", "资料包"};
    static const char *types[] = {"文档", "文档", "表格", "文本", "图片", "视频", "音频", "文件夹"};
    ContentSourceRespVO r;
    r.id = 100 + i;
    // Row 3 keeps its name and size unset, even with long texts, so the list is also drawn with a
    // row that lacks both. Elsewhere long texts alternate: odd rows get English, even rows
    // Chinese.
    if (i != 3)
        r.name = longTexts ? (i % 2 ? gallery::longEnglish() : gallery::longChinese()) : QString::fromUtf8(names[i % 8]);
    r.typeName = QString::fromUtf8(types[i % 8]);
    if (i != 3)
        r.sizeFormatted = QStringLiteral("%1 KB").arg(12 * (i + 1));
    // Cycles through 0 to 4, so eight rows show each of these status values at least once; row 5
    // starts again at 0.
    r.status = i % 5;
    // Rows lie 3,600,000 apart, one hour in milliseconds, and the time is passed as a decimal
    // string.
    r.createTime = QString::number(qint64(1767232800000) + i * 3600000LL);
    return r;
}

// Builds the contents page. The flags combine freely: rows of 0 gives the empty list, and failed
// adds a message that turns long when longTexts is set.
QWidget *screen(bool voice, bool longTexts, int rows, bool editing, bool failed)
{
    EditResourceRouteArgs args{QStringLiteral("50"), QStringLiteral("资料"), QStringLiteral("50"), QStringLiteral("1001"),
                               voice ? std::nullopt : std::optional<QString>(QString()), voice};
    EditResourceScreen::Holders holders{std::make_unique<EditResourceCubit>(stalledMemory(), 1001, 50, std::nullopt),
                                        std::make_unique<EditUploadCubit>(stalledMemory(), std::nullopt)};
    // Taken before holders is moved into the page; afterwards holders.contents is null and the
    // cubit could not be reached this way.
    EditResourceCubit *contents = holders.contents.get();
    // The app's signed-in user, as a user sees it: "重试" shows only when signed in.
    auto *page = new EditResourceScreen(args, std::move(holders), nullptr);
    EditResourceState s;
    for (int i = 0; i < rows; ++i)
        s.resources << row(i, longTexts);
    s.currentPage = 1;
    s.isEditing = editing;
    // Ids 101 and 102 are rows 1 and 2, so with the eight rows the editing entries use, row 0
    // stays unselected next to two selected ones.
    if (editing && rows > 1)
        s.selectedResources = {101, 102};
    if (failed)
        s.loadFailure = longTexts ? gallery::longChinese() : QStringLiteral("服务繁忙，请稍后再试");
    // Emitted after the page is built, so this state replaces whatever the cubit held once
    // construction was over.
    contents->emit(s);
    page->resize(kPhone);
    return page;
}

// Resizes and hands the same widget back, which lets a builder finish in one return statement.
QWidget *sized(QWidget *w, QSize size)
{
    w->resize(size);
    return w;
}

QWidget *menu()
{
    auto *m = new AddResourceMenuView([](AddResourceOption) {});
    return sized(m, {375, AddResourceMenuView::sheetHeight(812, 6)});
}

FolderRespVO folder()
{
    FolderRespVO f;
    f.id = 50;
    f.userId = 1001;
    return f;
}

// Builds the text sheet. The two flags are independent: long text goes in through the cubit's own
// update method, the error through a state emitted directly.
QWidget *textSheet(bool longTexts, bool error)
{
    auto cubit = std::make_unique<AddResourceTxtCubit>(stalledMemory(), std::nullopt, folder());
    AddResourceTxtCubit *c = cubit.get();
    auto *view = new AddResourceTxtView(folder(), std::nullopt, std::move(cubit));
    if (longTexts)
        c->updateTextContent(gallery::longChinese() + QStringLiteral("\n") + gallery::longEnglish());
    // A new state replaces the old one whole, so the typed text is copied over from the current
    // state. This must come after updateTextContent, or the error would appear over an empty text.
    if (error)
        c->emit(AddResourceTxtState{c->state().textContent, false, false, QStringLiteral("提交失败: ") + gallery::longChinese()});
    return sized(view, {375, 288});
}

QWidget *linkSheet(bool error)
{
    auto cubit = std::make_unique<AddResourceLinkCubit>(stalledMemory(), std::nullopt, folder());
    AddResourceLinkCubit *c = cubit.get();
    auto *view = new AddResourceLinkView(folder(), std::nullopt, std::move(cubit));
    // The error case has an empty address beside the message; the other case fills in a long
    // address to show how the field copes with it.
    if (error)
        c->emit(AddResourceLinkState{QString(), false, false, QStringLiteral("请输入链接地址")});
    else
        c->updateLinkUrl(QStringLiteral("https://example.invalid/articles/") + gallery::longEnglish());
    return sized(view, {375, 288});
}

// Chooses the dialog's view through the state alone: 0 has an upload running, 1 has an uploaded
// file, 2 has a selected file, and any other number, such as the 3 used below, leaves the state at
// its defaults.
QWidget *dialog(int view)
{
    auto *cubit = new EditUploadCubit(stalledMemory(), std::nullopt);
    EditUploadState s;
    if (view == 0) {
        s.isUploading = true;
        // Three files with progress 1.0, -1.0 and 0.0, so both ends of the range and the negative
        // value are drawn together, the last one with a long name.
        s.uploadProgress = {{QStringLiteral("年度报告.pdf"), 1.0}, {QStringLiteral("refused.doc"), -1.0},
                            {gallery::longEnglish() + QStringLiteral(".png"), 0.0}};
    } else if (view == 1) {
        s.uploadedFiles = {QStringLiteral("https://files.example.invalid/a.pdf")};
    } else if (view == 2) {
        s.selectedFiles = {QStringLiteral("/tmp/a.pdf")};
    }
    // Here the state is set before the dialog exists, so the dialog is constructed on a cubit that
    // already holds it.
    cubit->emit(s);
    auto *d = new EditUploadDialog(cubit, 50);
    // The cubit was created without a parent; this makes Qt delete it together with the dialog.
    cubit->setParent(d);
    return sized(d, {360, 300});
}

// Look 0 leaves the sheet as constructed. Looks 1 and 2 pass the same path and length and differ
// only in the last flag, which the entries below name recording and recorded.
QWidget *voiceSheet(int look)
{
    auto *sheet = new VoiceRecordBottomSheet({}, nullptr);
    if (look == 1)
        sheet->showAs(QStringLiteral("/tmp/voice_record_1.m4a"), 75, true);
    else if (look == 2)
        sheet->showAs(QStringLiteral("/tmp/voice_record_1.m4a"), 75, false);
    return sized(sheet, {375, VoiceRecordBottomSheet::sheetHeight});
}

// Places a sheet over the phone window. The height is read from the sheet itself, so the sheet
// must already have its final size, which the builders above give it through sized().
QWidget *phoneSheet(QWidget *sheet)
{
    return gallery::overPhoneWindow(sheet, {420, sheet->height()}, PageDialogForm::sheet);
}

// The lambda runs while the program's static objects are initialised, and the bool exists only to
// trigger it. Entries are passed as factories because a QWidget cannot be created before the
// QApplication exists.
const bool entries = [] {
    gallery::add("folders", "phone_menu_sheet", gallery::kPhoneWindow, [] { return phoneSheet(menu()); });
    gallery::add("folders", "phone_text_sheet", gallery::kPhoneWindow, [] { return phoneSheet(textSheet(true, false)); });
    gallery::add("folders", "phone_link_sheet", gallery::kPhoneWindow, [] { return phoneSheet(linkSheet(false)); });
    gallery::add("folders", "phone_voice_note_sheet", gallery::kPhoneWindow, [] { return phoneSheet(voiceSheet(2)); });
    gallery::add("folders", "contents_empty", kPhone, [] { return screen(false, false, 0, false, false); }, 100);
    gallery::add("folders", "contents_filled", kPhone, [] { return screen(false, false, 8, false, false); }, 100);
    gallery::add("folders", "contents_long", kPhone, [] { return screen(false, true, 8, false, false); }, 100);
    gallery::add("folders", "contents_editing", kPhone, [] { return screen(false, false, 8, true, false); }, 100);
    gallery::add("folders", "contents_failed", kPhone, [] { return screen(false, true, 0, false, true); }, 100);
    gallery::add("folders", "voice_filled", kPhone, [] { return screen(true, false, 8, false, false); }, 100);
    gallery::add("folders", "voice_editing", kPhone, [] { return screen(true, true, 8, true, false); }, 100);
    gallery::add("folders", "menu", {375, 645}, [] { return menu(); });
    gallery::add("folders", "text_sheet", {375, 288}, [] { return textSheet(false, false); });
    gallery::add("folders", "text_sheet_error", {375, 288}, [] { return textSheet(true, true); });
    gallery::add("folders", "link_sheet", {375, 288}, [] { return linkSheet(false); });
    gallery::add("folders", "link_sheet_error", {375, 288}, [] { return linkSheet(true); });
    gallery::add("folders", "upload_running", {360, 300}, [] { return dialog(0); }, 100);
    gallery::add("folders", "upload_done", {360, 300}, [] { return dialog(1); });
    gallery::add("folders", "upload_ready", {360, 300}, [] { return dialog(2); });
    gallery::add("folders", "upload_pick", {360, 300}, [] { return dialog(3); });
    gallery::add("folders", "voice_note_empty", {375, 400}, [] { return voiceSheet(0); });
    gallery::add("folders", "voice_note_recording", {375, 400}, [] { return voiceSheet(1); });
    gallery::add("folders", "voice_note_recorded", {375, 400}, [] { return voiceSheet(2); });
    return true;
}();

}  // namespace gallery_folders
