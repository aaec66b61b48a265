// The full avatar editor and its document picker, over a service that never answers so
// the states set here stay: loading, filled with short and long texts, saving, a refused
// save, the picture uploading and uploaded, and the picker's states.

#include "tests/gallery/gallery.h"

#include "app/core/network/http_client.h"
#include "app/data/repositories/code_table_repository.h"
#include "app/data/repositories/folder_repository.h"
#include "app/data/repositories/memory_repository.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/data/repositories/resource_repository.h"
#include "app/data/repositories/upload_repository.h"
#include "app/presentation/edit_avatar/edit_avatar_resource_view.h"
#include "app/presentation/edit_avatar/edit_avatar_screen.h"

using namespace app;
using namespace app::edit_avatar;

namespace gallery_editavatar {

// Builds editor and picker samples by writing states straight into cubits instead of loading them.
// Both editor() and picker() create a cubit over repositories, emit a state and then construct the
// widget, so the state is in place before the widget exists. Each repository gets its own client
// from stalled(), but the base address is made on the first call and shared by later ones. The
// initialiser of added registers the entries, whose lambdas pick a look through Setup or through
// the arguments of picker().
std::shared_ptr<HttpClient> stalled()
{
    static const QString base = gallery::stallingService({{"GET", "/**"}, {"POST", "/**"}});
    return std::make_shared<HttpClient>(base);
}

// The defaults describe a filled editor with short texts, so an entry names just what differs.
// Designated initialisers must keep the order of these fields, for instance filled before upload.
struct Setup {
    bool loading = false;
    bool longTexts = false;
    bool filled = true;
    std::optional<QString> error{};
    AvatarUploadState upload{};
};

// Fills the editor's fields from one switch: longTexts swaps most texts for long ones, while the
// style description, the gender and the chosen domains stay the same in both looks.
EditAvatarState filledState(bool longTexts)
{
    EditAvatarState s;
    s.name = longTexts ? gallery::longChinese() : QStringLiteral("小镜的分身");
    s.description = longTexts ? gallery::longChinese() : QStringLiteral("陪你规划每一天的小帮手。");
    s.title = longTexts ? gallery::longEnglish() : QStringLiteral("生活助手");
    s.purpose = longTexts ? gallery::longEnglish() : QStringLiteral("耐心回答，先听后说。");
    s.styleDescription = QStringLiteral("温和、简洁");
    s.greeting = longTexts ? gallery::longChinese() : QStringLiteral("你好呀！");
    s.gender = QStringLiteral("1");
    // The last entry has no name in the table; nullptr marks the one whose name depends on
    // longTexts.
    const char *domains[][2] = {{"life", "生活"}, {"education", "教育"}, {"travel", "旅行"}, {"health", "健康"},
                                {"dating", "交友"}, {"work", "职场与效率工具"}, {"art", "艺术"}, {"long", nullptr}};
    for (const auto &d : domains) {
        CodeTableRespVO c;
        c.value = QString::fromLatin1(d[0]);
        // For the entry without a name, the long look takes the first 60 characters of the long
        // English text and the short look a two-character word. The test also keeps a null pointer
        // from being read as a name.
        c.name = d[1] ? QString::fromUtf8(d[1]) : (longTexts ? gallery::longEnglish().left(60) : QStringLiteral("科技"));
        s.availableDomains << c;
    }
    // These are values from the table above, its first and third entries, so the selection refers
    // to domains that are on offer.
    s.domains = {QStringLiteral("life"), QStringLiteral("travel")};
    s.responseLength = 1800;
    s.boundDocumentIds = {QStringLiteral("101"), QStringLiteral("301")};
    AvatarBoundVoiceVO voice;
    voice.voiceId = QStringLiteral("voice-v1");
    voice.voiceName = longTexts ? gallery::longChinese() : QStringLiteral("我的声音");
    s.boundVoice = voice;
    s.permission = RolePermission::shareable;
    s.isDataInitialized = true;
    return s;
}

// Returns a screen that owns both of its cubits. The setup decides between filledState() and a
// default state, and loading is then applied on top, so {.loading = true} gives a filled form that
// is busy while adding .filled = false gives an empty one.
QWidget *editor(Setup setup)
{
    auto *cubit = new EditAvatarCubit(std::make_shared<PersonalityUserAvatarRepositoryImpl>(stalled()),
                                      std::make_shared<CodeTableRepositoryImpl>(stalled()),
                                      std::make_shared<ResourceRepositoryImpl>(stalled()),
                                      std::make_shared<MemoryRepositoryImpl>(stalled()));
    auto *upload = new AvatarUploadCubit(std::make_shared<UploadRepositoryImpl>(stalled()));
    EditAvatarState s = setup.filled ? filledState(setup.longTexts) : EditAvatarState{};
    s.isLoading = setup.loading;
    // Follows filled: the editor with texts counts as changed, the empty one as untouched.
    s.hasChanges = setup.filled;
    cubit->emit(s);
    upload->emit(setup.upload);
    auto *screen = new EditAvatarScreen(QString(), cubit, upload);
    // The cubits have to exist before the screen, so they start without a parent. Giving them one
    // here ties their lifetime to the screen, which deletes them with its other children.
    cubit->setParent(screen);
    upload->setParent(screen);
    // The state emitted earlier had no error, so this second emit differs from it in the error
    // alone and reaches a screen that is already built.
    if (setup.error) {
        // A refusal arrives after the screen is shown, as a tap on save would bring it.
        s.error = setup.error;
        cubit->emit(s);
    }
    return screen;
}

FolderNode folder(const char *id, const QString &name, bool children)
{
    return {QString::fromLatin1(id), name, children};
}

// The type is spread over 1 to 3 by the id: 1000 % 3 is 1 and gives 2, 1001 gives 3, 1002 gives 1.
// The type name stays the same for all of them.
ContentSourceRespVO document(qint64 id, const QString &name, std::optional<QString> kind)
{
    ContentSourceRespVO d;
    d.id = id;
    d.name = name;
    d.dataSourceTypeName = kind;
    d.typeName = QStringLiteral("文本");
    d.type = id % 3 + 1;
    return d;
}

// The arguments are independent, so an error can be combined with a folder list or, through
// noFolders, with none. The number of documents also decides whether more are said to follow.
QWidget *picker(int documents, bool longNames, bool loading, std::optional<QString> error, bool noFolders = false)
{
    auto *cubit = new EditAvatarResourceCubit(std::make_shared<FolderRepositoryImpl>(stalled()),
                                              std::make_shared<MemoryRepositoryImpl>(stalled()), nullptr);
    EditAvatarResourceState s;
    // Without folders the selected folder stays unset as well, as there is nothing to select.
    if (!noFolders) {
        s.folders = {systemFolder(), folder("10", longNames ? gallery::longChinese() : QStringLiteral("我的资料"), true),
                     folder("11", longNames ? gallery::longEnglish() : QStringLiteral("读书笔记"), false),
                     folder("20", QStringLiteral("工作文档"), false)};
        // Index 0 is the system folder, so index 1 selects the folder with id 10, the one marked
        // as having children.
        s.selectedFolder = s.folders.at(1);
    }
    // Ids run from 1000. With long names the odd positions get the long text, and each fourth
    // document has no source name: of 7 documents that is position 3, id 1003.
    for (int i = 0; i < documents; ++i)
        s.contents << document(1000 + i, longNames && i % 2 ? gallery::longEnglish() : QStringLiteral("资料 %1").arg(i + 1),
                               i % 4 == 3 ? std::nullopt : std::optional<QString>(QStringLiteral("个人资料")));
    // With 7 or 24 documents, 1001 and 1003 are the second and fourth in the list. No document has
    // id 777, so the selection also holds one that is not listed.
    s.selectedContents = {QStringLiteral("1001"), QStringLiteral("1003"), QStringLiteral("777")};
    s.isLoading = loading;
    // Derived from the text, so the flag and the message can't disagree.
    s.hasError = error.has_value();
    s.error = error;
    // True for the sample with 24 documents, false for those with 7 or none.
    s.hasMore = documents >= 20;
    cubit->emit(s);
    return new EditAvatarResourceView({}, cubit, false);
}

// An upload at 40 percent. The path is just text in the state; no file is created or opened here.
AvatarUploadState uploading()
{
    AvatarUploadState u;
    u.isUploading = true;
    u.uploadProgress = 0.4;
    u.selectedFile = QStringLiteral("/tmp/avatar.jpg");
    return u;
}

// With an error the picture's address is kept, so the state holds a finished upload and a message
// at once, as when a later choice is given up.
AvatarUploadState uploaded(bool withError)
{
    AvatarUploadState u;
    u.uploadProgress = 1.0;
    u.uploadedImageUrl = gallery::imageUrl(QStringLiteral("p1"));
    if (withError)
        u.error = QStringLiteral("未选择图片");
    return u;
}

// The sizes are passed as arguments and not used inside the lambdas, so the builders need no
// captures and don't depend on these locals after the initialiser ends.
const bool added = [] {
    const QSize tall{480, 1900};
    const QSize window{760, 720};
    gallery::add("editavatar", "empty_no_code", tall, [] { return editor({.filled = false}); });
    gallery::add("editavatar", "loading", window, [] { return editor({.loading = true, .filled = false}); });
    gallery::add("editavatar", "filled", tall, [] { return editor({}); }, 300);
    gallery::add("editavatar", "filled_long_texts", tall, [] { return editor({.longTexts = true}); }, 300);
    gallery::add("editavatar", "filled_wide", {1100, 720}, [] { return editor({}); });
    gallery::add("editavatar", "saving", window, [] { return editor({.loading = true}); });
    gallery::add("editavatar", "refused_save", window,
                 [] { return editor({.error = QStringLiteral("分身名称不能为空")}); });
    gallery::add("editavatar", "refused_long_error", window, [] { return editor({.error = gallery::longChinese()}); });
    gallery::add("editavatar", "picture_uploading", window, [] { return editor({.filled = false, .upload = uploading()}); });
    gallery::add("editavatar", "picture_uploaded", window, [] { return editor({.upload = uploaded(false)}); }, 600);
    gallery::add("editavatar", "picture_uploaded_then_cancelled", window,
                 [] { return editor({.filled = false, .upload = uploaded(true)}); }, 600);
    gallery::add("editavatar", "picture_source_sheet", {320, 200}, [] { return pictureSourceSheet(); });
    const QSize pickerSize{720, 640};
    gallery::add("editavatar", "picker_documents", pickerSize, [] { return picker(7, false, false, std::nullopt); });
    gallery::add("editavatar", "picker_long_names", pickerSize, [] { return picker(24, true, false, std::nullopt); });
    gallery::add("editavatar", "picker_loading", pickerSize, [] { return picker(0, false, true, std::nullopt); });
    gallery::add("editavatar", "picker_empty", pickerSize, [] { return picker(0, false, false, std::nullopt); });
    gallery::add("editavatar", "picker_no_folders", pickerSize, [] { return picker(0, false, false, std::nullopt, true); });
    // The two error samples differ in the folder list: here there are no folders, while the next
    // one has folders, a selected one and no documents.
    gallery::add("editavatar", "picker_error", pickerSize,
                 [] { return picker(0, false, false, QStringLiteral("加载文件夹失败: 网络连接失败"), true); });
    gallery::add("editavatar", "picker_failed", pickerSize,
                 [] { return picker(0, false, false, QStringLiteral("加载资源失败: 服务器开小差了")); });
    gallery::add("editavatar", "picker_narrow", {390, 640}, [] { return picker(7, true, false, std::nullopt); });
    return true;
}();

}  // namespace gallery_editavatar
