// The knowledge screens: the resource select page (both sources, ticked, long names,
// empty) and the link preview (loading, downloading, done, failed).

#include "tests/gallery/gallery.h"

#include "app/core/network/http_client.h"
#include "app/presentation/knowledge/link_preview_screen.h"
#include "app/presentation/knowledge/resource_config_page.h"
#include "app/presentation/knowledge/resource_select_page.h"
#include "fakeservice/fake_service.h"

#include <QDir>

#include <cmath>

using namespace app;

namespace gallery_knowledge {

// A service that never answers: the screens show the states the entries set.
fakeservice::FakeService &silent()
{
    // The service is created on the first call and kept in a function static for the rest of the
    // run, so every screen built here talks to the same base address. Nothing deletes it, which
    // lets views and their pending requests go away in any order.
    static fakeservice::FakeService *service = nullptr;
    if (!service) {
        service = new fakeservice::FakeService;
        service->start();
        fakeservice::Response never;
        never.stall = true;
        service->route("GET", QStringLiteral("/files/report.pdf"), never);
        for (const QByteArray method : {"GET", "POST"}) {
            // A "*" stands for one path segment, so each depth needs a route of its own. The
            // pattern starts at 9 characters and grows by 2 up to 39, which gives 16 patterns per
            // method, from one segment to sixteen. Methods other than GET and POST get no route
            // here.
            for (QString path = QStringLiteral("/api/v2/*"); path.size() < 40; path += QStringLiteral("/*"))
                service->route(method, path, never);
        }
    }
    return *service;
}

std::shared_ptr<MemoryRepository> memory()
{
    // Each call makes a new repository and client, but all of them reach the shared silent
    // service. The "/api/v2" suffix has to match the prefix routed in silent(), or requests would
    // miss the stalling routes.
    return std::make_shared<MemoryRepositoryImpl>(
        std::make_shared<HttpClient>(silent().baseUrl().toString() + QStringLiteral("/api/v2")));
}

QWidget *selectPage(ResourceSelectType type, int rows, bool ticked)
{
    // The cubit is filled before the page exists: its own state is copied, given rows and ticks,
    // and emitted back. Fields not touched here keep what the cubit set for this type.
    auto cubit = std::make_unique<ResourceSelectCubit>(memory(), type, QStringLiteral("AV1"));
    ResourceSelectState state = cubit->state();
    const QStringList names{gallery::longChinese() + QStringLiteral(".pdf"), QStringLiteral("季度报告.docx"),
                            gallery::longEnglish() + QStringLiteral(".xlsx"), QStringLiteral("notes.txt"),
                            QStringLiteral("海边.JPG"), QStringLiteral("会议录音.m4a"), QStringLiteral("demo.mp4"),
                            QStringLiteral("archive.zip")};
    for (int i = 0; i < rows; ++i) {
        // The eight names repeat when more rows are asked for: with 12 rows, the ninth takes the
        // first name again. Ids come from the row number and stay unique.
        const QString name = names.at(i % names.size());
        // The LL suffixes keep the sum in 64 bits. Each row is 3600000 later than the one before,
        // so row index 3 gets "1733210800000".
        const QString time = QString::number(1733200000000LL + i * 3600000LL);
        if (type == ResourceSelectType::avatarResource) {
            ResourceFileRespVO file;
            file.id = i + 1;
            file.name = name;
            // The marker is just "%1"; the ".2" after it is literal text, not a precision. Row
            // index 0 reads "1.2 MB" and row index 11 reads "12.2 MB".
            file.sizeFormatted = QStringLiteral("%1.2 MB").arg(i + 1);
            file.createTime = time;
            state.items.append(file);
        } else {
            ChatSessionFileRespVO file;
            file.id = QString::number(i + 1);
            file.fileName = name;
            file.fileSizeFormatted = QStringLiteral("%1 KB").arg(120 * (i + 1));
            file.createTime = time;
            state.items.append(file);
        }
    }
    // Ids are selected as strings for both sources, although an avatar file's own id is a number.
    // They name the third and first rows, so a ticked page needs at least three rows to show both.
    if (ticked)
        state.selectedIds = {QStringLiteral("3"), QStringLiteral("1")};
    // This must come before the page is built, because the next line moves the cubit away and
    // leaves the pointer here empty.
    cubit->emit(state);
    return new ResourceSelectPage(std::move(cubit), {});
}

QWidget *preview(const std::function<void(LinkPreviewState &)> &change)
{
    const QString url = silent().baseUrl().toString() + QStringLiteral("/files/report.pdf?token=") + QString(40, u'a');
    auto cubit = std::make_unique<LinkPreviewCubit>(std::make_shared<DownloadService>(QDir::tempPath()));
    // The raw pointer is taken before the move, since the state is emitted after the screen has
    // taken the cubit over. It is valid for as long as the screen keeps that cubit.
    LinkPreviewCubit *holder = cubit.get();
    // This is set on the class, not on one screen, so the empty handler also stays in force for
    // previews made later.
    LinkPreviewScreen::setShareOffer([](LinkPreviewScreen *) {});
    auto *screen = new LinkPreviewScreen(url, std::move(cubit));
    // The state starts from defaults rather than from the cubit's current one, so an entry must
    // set each field that its picture depends on.
    LinkPreviewState state;
    change(state);
    holder->emit(state);
    return screen;
}

LinkMetadata pdf()
{
    LinkMetadata m;
    m.fileName = QStringLiteral("2024年度财务报告与下一年度预算规划（最终版）.pdf");
    // This comes to 2404352 bytes, a little under 2.3 MB, so the size shown is not a round number.
    m.fileSize = 2 * 1024 * 1024 + 300 * 1024;
    m.fileType = download::FileType::pdf;
    m.isDownloadable = true;
    return m;
}

std::unique_ptr<ResourceConfigPageCubit> configCubit()
{
    return std::make_unique<ResourceConfigPageCubit>(memory(), nullptr);
}

UploadItem pendingFile(const QString &name, resource::UploadStatus status, double progress, int i)
{
    // The item is built as pending and then overwritten, so any mix of status and progress can be
    // pictured without an upload running. Progress is a fraction: the entries pass 0, 0.6 and 1.
    UploadItem item = UploadItem::pending(QStringLiteral("/tmp/") + name, name, 2048, i);
    item.status = status;
    item.progress = progress;
    return item;
}

QList<UploadItem> uploads()
{
    QList<UploadItem> out;
    const QStringList names{gallery::longChinese() + QStringLiteral(".pdf"), QStringLiteral("产品手册.docx"),
                            gallery::longEnglish(), QStringLiteral("会议录音.m4a"), QStringLiteral("https://example.com/article")};
    for (int i = 0; i < names.size(); ++i) {
        ContentSourceRespVO r;
        r.id = i + 1;
        r.name = names.at(i);
        r.sizeFormatted = QStringLiteral("%1.5 MB").arg(i);
        r.createTime = QString::number(1733200000000LL);
        // The index doubles as the status code, so the five rows show codes 0 to 4 side by side. A
        // sixth name would also bring in code 5.
        r.status = i;
        // Index 4 is the web address, the one row with type 2. Reordering the names means changing
        // this test too.
        r.type = i == 4 ? 2 : 1;
        out.append(UploadItem::fromResource(r));
    }
    return out;
}

QWidget *configPage(ResourceType kind, const std::function<void(ResourceConfigPageState &, ResourceVoiceState &)> &change)
{
    auto cubit = configCubit();
    auto voice = std::make_unique<ResourceVoiceCubit>();
    ResourceConfigPageCubit *holder = cubit.get();
    ResourceVoiceCubit *recorder = voice.get();
    auto *page = new ResourceConfigPage(QStringLiteral("AV1"), std::move(cubit), std::move(voice));
    ResourceConfigPageState state;
    state.selectedType = kind;
    ResourceVoiceState voiceState;
    // Both states go through one callback, so an entry can combine page and recorder freely. The
    // type is set beforehand, and the states are emitted once the page holds both cubits.
    change(state, voiceState);
    holder->emit(state);
    recorder->emit(voiceState);
    return page;
}

// The initialiser runs at start-up and only registers entries; the value it stores has no other
// use. Widgets must be made inside the lambdas, which run later, once the application object
// exists.
const bool added = [] {
    gallery::add("knowledge", "config_file_empty", {900, 640},
                 [] { return configPage(ResourceType::file, [](auto &, auto &) {}); });
    gallery::add("knowledge", "config_file_pending", {900, 640}, [] {
        return configPage(ResourceType::file, [](ResourceConfigPageState &s, ResourceVoiceState &) {
            const QStringList names{QStringLiteral("报告.pdf"), gallery::longChinese() + QStringLiteral(".docx"),
                                    QStringLiteral("data.xlsx"), gallery::longEnglish(), QStringLiteral("photo.png"),
                                    QStringLiteral("voice.mp3"), QStringLiteral("clip.mp4")};
            for (int i = 0; i < names.size(); ++i)
                s.pendingFiles.append(pendingFile(names.at(i), resource::UploadStatus::waiting, 0, i));
            s.uploadList = uploads();
        });
    });
    gallery::add("knowledge", "config_file_uploading", {900, 640}, [] {
        return configPage(ResourceType::file, [](ResourceConfigPageState &s, ResourceVoiceState &) {
            s.pendingFiles = {pendingFile("a.pdf", resource::UploadStatus::success, 1, 0),
                              pendingFile(QStringLiteral("失败的文件名很长很长很长.docx"), resource::UploadStatus::failed, 0, 1),
                              pendingFile("c.zip", resource::UploadStatus::uploading, 0.6, 2),
                              pendingFile("d.txt", resource::UploadStatus::waiting, 0, 3)};
            s.isSubmitting = true;
        });
    });
    gallery::add("knowledge", "config_text", {900, 640}, [] {
        return configPage(ResourceType::text, [](ResourceConfigPageState &s, ResourceVoiceState &) { s.uploadList = uploads(); });
    });
    gallery::add("knowledge", "config_url", {900, 640},
                 [] { return configPage(ResourceType::url, [](auto &, auto &) {}); });
    gallery::add("knowledge", "config_voice_idle_refused", {900, 640}, [] {
        return configPage(ResourceType::voice, [](ResourceConfigPageState &, ResourceVoiceState &v) {
            v.errorMessage = QStringLiteral("无法访问麦克风，请检查系统权限");
        });
    });
    // The ready callback is polled until it returns true, and settling is timed from then. The
    // class name needs its namespace, because it is compared with the name in the meta-object.
    gallery::addWhenReady(
        "knowledge", "config_voice_keys", {900, 640}, [] { return configPage(ResourceType::voice, [](auto &, auto &) {}); },
        [](QWidget *v) { return gallery::keyboardOnFirst(v, "app::ResourceVoiceWidget"); });
    gallery::add("knowledge", "config_voice_recording", {900, 640}, [] {
        return configPage(ResourceType::voice, [](ResourceConfigPageState &, ResourceVoiceState &v) {
            v.isRecording = true;
            v.recordDuration = 65;
            // The samples already in the default state are overwritten, not added to. Values run
            // from 0.08 at index 0 to at most 0.98, in arches about seven samples wide, so no bar
            // is flat or over 1.
            for (int i = 0; i < v.waveSamples.size(); ++i)
                v.waveSamples[i] = 0.08 + 0.9 * std::abs(std::sin(i * 0.45));
        });
    });
    gallery::add("knowledge", "select_avatar_ticked", {824, 560},
                 [] { return selectPage(ResourceSelectType::avatarResource, 12, true); });
    gallery::add("knowledge", "select_recent", {824, 560}, [] { return selectPage(ResourceSelectType::recentFile, 5, false); });
    gallery::add("knowledge", "select_empty", {824, 560}, [] { return selectPage(ResourceSelectType::recentFile, 0, false); });
    gallery::add("knowledge", "preview_loading", {480, 800}, [] {
        return preview([](LinkPreviewState &s) { s.isLoading = true; });
    }, 200);
    gallery::add("knowledge", "preview_downloading", {480, 800}, [] {
        return preview([](LinkPreviewState &s) {
            s.metadata = pdf();
            s.downloadStatus = DownloadStatus::downloading;
            // 1536 of 2048 puts the progress at three quarters. These numbers are independent of
            // the file size in pdf().
            s.downloadProgress = DownloadProgress{1536, 2048};
        });
    });
    gallery::add("knowledge", "preview_done", {480, 800}, [] {
        return preview([](LinkPreviewState &s) {
            s.metadata = pdf();
            s.downloadStatus = DownloadStatus::completed;
            // The status appears in the state and again inside the result, and the two should be
            // kept equal.
            s.downloadResult = DownloadResult{QStringLiteral("/tmp/report.pdf"), DownloadStatus::completed, {}};
        });
    });
    gallery::add("knowledge", "preview_failed_unknown", {480, 800}, [] {
        return preview([](LinkPreviewState &s) {
            // No size, an unknown type and not downloadable: the opposite of pdf() in each of
            // these fields.
            s.metadata = LinkMetadata{QStringLiteral("downloaded_file_1733200000000"), std::nullopt,
                                      download::FileType::unknown, false};
            s.downloadStatus = DownloadStatus::failed;
        });
    });
    return true;
}();

}  // namespace gallery_knowledge
