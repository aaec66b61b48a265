// The knowledge library of the fake service: folders, content sources, uploads, resource
// files, chat attachments, bound documents, key memories, personal voices, MCP tools and
// the avatar picture upload.
#include "samples/account.h"
#include "samples/avatars.h"
#include "samples/samples.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace {

using fakeservice::samples::api;
using fakeservice::samples::authed;
using fakeservice::samples::lastSegment;

using fakeservice::FakeService;
using fakeservice::Request;
using fakeservice::Response;

// The uploaded file part, or none.
const fakeservice::Part *filePart(const Request &request)
{
    // The first part named "file" wins. The pointer leads into the request, so it is good only
    // while the request lives; copy the data to keep it.
    for (const fakeservice::Part &part : request.parts)
        if (part.name == "file")
            return &part;
    return nullptr;
}

// subFolders does two jobs: an array supplies both the nested list and its count of direct
// children, while the default gives null and a count of 0. An undefined value is turned into null
// because a JSON object drops undefined entries, and the key would be missing.
QJsonObject folder(int id, int parent, const QString &name, int files, int words, QJsonValue subFolders = QJsonValue(),
                   int type = 0)
{
    return QJsonObject{{"id", id},
                       {"parentId", parent},
                       {"userId", 1001},
                       {"avatarCode", QJsonValue::Null},
                       {"name", name},
                       {"status", 1},
                       {"statusName", QStringLiteral("正常")},
                       {"subFolderCount", subFolders.isArray() ? qint64(subFolders.toArray().size()) : qint64(0)},
                       {"subFileCount", files},
                       {"totalWordCount", words},
                       {"creator", "1001"},
                       {"createTime", qint64(1767232800000)},
                       {"updater", "1001"},
                       {"updateTime", qint64(1767232800000)},
                       {"createTimeFormatted", "2026-01-01 10:00"},
                       {"folderPath", QString(QStringLiteral("/") + name)},
                       {"subFolders", subFolders.isUndefined() ? QJsonValue(QJsonValue::Null) : subFolders},
                       {"folderType", type}};
}

// The type steers some fields: 2 repeats the content as the url, 3 sets subType to "TEXT", and
// otherwise both are null. size counts UTF-8 bytes and wordCount counts characters, so 不是录音 has a
// size of 12 and a word count of 4. Callers overwrite single fields afterwards with insert.
QJsonObject source(int id, int type, const QString &name, const QString &content, const char *typeName)
{
    return QJsonObject{{"id", id},
                       {"avatarCodes", QJsonArray{"AV1001"}},
                       {"parentId", 10},
                       {"userId", 1001},
                       {"name", name},
                       {"type", type},
                       {"typeName", QString::fromUtf8(typeName)},
                       {"dataSourceType", "1"},
                       {"dataSourceTypeName", QStringLiteral("个人资料")},
                       {"url", type == 2 ? QJsonValue(content) : QJsonValue()},
                       {"subContent", content.left(40)},
                       {"subType", type == 3 ? QJsonValue("TEXT") : QJsonValue()},
                       {"content", content},
                       {"status", 2},
                       {"statusName", QStringLiteral("已完成")},
                       {"size", qint64(content.toUtf8().size())},
                       {"sizeFormatted", QStringLiteral("%1 B").arg(content.toUtf8().size())},
                       {"wordCount", qint64(content.size())},
                       {"creator", "1001"},
                       {"createTime", qint64(1767232800000)},
                       {"updater", "1001"},
                       {"updateTime", qint64(1767232800000)},
                       {"uploadedDate", "2026-01-01"},
                       {"description", QJsonValue::Null}};
}

// Two more ids are derived from id: v1 gives the attachment att-v1 and the voiceId voice-v1. The
// bound voice is looked up by voiceId, not by id.
QJsonObject voice(const char *id, const QString &name, int isDefault)
{
    return QJsonObject{{"userId", 1001},
                       {"tenantId", 1},
                       {"createTime", qint64(1767232800000)},
                       {"updateTime", qint64(1767232800000)},
                       {"creator", "1001"},
                       {"updater", "1001"},
                       {"deleted", false},
                       {"id", id},
                       {"voiceAttachmentId", QString(QStringLiteral("att-") + QString::fromLatin1(id))},
                       {"documentLibId", QJsonValue::Null},
                       {"voiceId", QString(QStringLiteral("voice-") + QString::fromLatin1(id))},
                       {"voiceName", name},
                       {"url", QJsonValue::Null},
                       {"voicePrompt", QJsonValue::Null},
                       {"description", QStringLiteral("我自己录的声音")},
                       {"voiceType", "personal"},
                       {"isDefault", isDefault},
                       {"status", 1},
                       {"isDeleted", 0},
                       {"duration", 12},
                       {"durationFormatted", "00:12"}};
}

}  // namespace

FAKESERVICE_SAMPLES(library)
{
    // Folders.
    authed(fake, "GET", "/folder/tree", [](const Request &) {
        // The one nested folder: its parent id 10 has to match the folder it is placed in below.
        const QJsonArray notes{folder(11, 10, QStringLiteral("读书笔记"), 2, 1800)};
        // A folder as older records come: no counts, no owner, no type.
        QJsonObject bare = folder(40, 0, QStringLiteral("旅行计划"), 0, 0);
        // The keys are taken out, not set to null, so a reader meets missing keys here and null
        // values elsewhere.
        for (const char *key : {"subFileCount", "totalWordCount", "userId", "folderType"})
            bare.remove(QLatin1String(key));
        // Not sorted by id, and the folders of type 1 stand between ordinary ones, so a client
        // that wants an order or a grouping has to make it.
        return Response::envelope(QJsonArray{folder(30, 0, QStringLiteral("会议录音"), 4, 3100, QJsonValue(), 1),
                                             folder(10, 0, QStringLiteral("我的资料"), 3, 5200, notes),
                                             folder(31, 0, QStringLiteral("语音随记"), 2, 600, QJsonValue(), 1),
                                             folder(20, 0, QStringLiteral("工作文档"), 1, 900), bare});
    });
    authed(fake, "GET", "/folder/tree-vo", [](const Request &) {
        // The flat form of a tree: no nesting, but a parent id, a full path and a depth on each
        // node. Parents come before their children in the list. The path and the depth are passed
        // by hand and must agree with the parent.
        auto node = [](int id, int parent, const QString &name, const QString &path, int depth, bool children) {
            return QJsonObject{{"id", id}, {"parentId", parent}, {"name", name}, {"fullPath", path}, {"depth", depth},
                               {"hasChildren", children}, {"childrenCount", children ? 1 : 0}, {"fileCount", 2},
                               {"totalWords", 1800}, {"status", 1}, {"statusName", QStringLiteral("正常")},
                               {"expanded", false}, {"selectable", true}};
        };
        return Response::envelope(QJsonArray{node(10, 0, QStringLiteral("我的资料"), QStringLiteral("/我的资料"), 0, true),
                                             node(11, 10, QStringLiteral("读书笔记"), QStringLiteral("/我的资料/读书笔记"), 1, false),
                                             node(20, 0, QStringLiteral("工作文档"), QStringLiteral("/工作文档"), 0, false)});
    });
    authed(fake, "POST", "/folder/create", [](const Request &request) {
        // A missing name, one that is no string and one of only white space all end up empty here
        // and are refused.
        if (request.json().toObject().value("name").toString().trimmed().isEmpty())
            return Response::envelope(QJsonValue::Null, 400, QStringLiteral("文件夹名称不能为空"));
        // Nothing is stored: each accepted create answers the same id, and the folder tree stays
        // as it is.
        return Response::envelope(30);
    });

    // Content sources and uploads.
    authed(fake, "POST", "/memory/page/by-parent", [](const Request &request) {
        // The records are chosen in steps, each later match replacing the whole array: first a
        // default pair, then the folders with a known parentId, then the lists by dataSourceType.
        // Once that last key is present, the folder rules are off, whatever the parentId.
        const QJsonObject body = request.json().toObject();
        QJsonArray records{source(101, 3, QStringLiteral("文本笔记"), QStringLiteral("每天读书半小时，写下三句话。"), "文本"),
                           source(102, 2, QStringLiteral("https://example.invalid/article"),
                                  QStringLiteral("https://example.invalid/article"), "链接")};
        // The editor's document picker asks by folder: "我的资料" holds three pages, "读书笔记" a
        // few documents, "工作文档" none.
        const int parent = body.value("parentId").toInt(-1);
        // A missing parentId reads as -1 and matches no folder, which leaves the default pair in
        // place.
        if (!body.contains("dataSourceType") && (parent == 10 || parent == 11 || parent == 20)) {
            // At the default size of twenty, 45 documents fill 20, 20 and 5. The empty folder
            // replaces the default pair with no records at all.
            const int total = parent == 10 ? 45 : parent == 11 ? 3 : 0;
            // Size and page number are raised to at least 1, so zero or negative input cannot push
            // the first index below 0. Page 3 at size 20 starts at 40.
            const int size = std::max(1, body.value("pageSize").toInt(20));
            const int first = (std::max(1, body.value("pageNo").toInt(1)) - 1) * size;
            // In step with the type passed to source(): index i % 3 belongs to type i % 3 + 1, so
            // a reordered list would mislabel the documents.
            const char *kinds[] = {"文档", "链接", "文本"};
            records = QJsonArray();
            for (int i = first; i < std::min(total, first + size); ++i) {
                // The parent is worked into the id, so the folders do not share ids: folder 10
                // starts at 10001, folder 11 at 11001. That holds while a folder has fewer than a
                // thousand documents.
                QJsonObject one = source(parent * 1000 + i + 1, i % 3 + 1, QStringLiteral("资料 %1").arg(i + 1),
                                         QStringLiteral("第 %1 份资料的内容").arg(i + 1), kinds[i % 3]);
                one.insert("parentId", parent);
                // One in four, beginning with the fourth, comes without a source name, so a client
                // has to cope with null there.
                if (i % 4 == 3)
                    one.insert("dataSourceTypeName", QJsonValue::Null);
                records.append(one);
            }
        }
        // The folder contents page: "资料汇编" (50) holds 25 resources, 20 a page, with names
        // and types for every picture; the voice folders mix recordings with other kinds.
        if (!body.contains("dataSourceType") && parent == 50) {
            // Runs parallel to the types below: both have eight entries and are read with the same
            // index, so add to both or neither, and keep the divisor 8 in step.
            const char *names[] = {"年度报告.pdf", "会议纪要.docx", "预算.xlsx", "说明.txt", "合影.jpg", "发布会.mp4", "访谈.mp3",
                                   "资料包"};
            const char *types[] = {"文档", "文档", "表格", "文本", "图片", "视频", "音频", "文件夹"};
            const int size = std::max(1, body.value("pageSize").toInt(20));
            const int first = (std::max(1, body.value("pageNo").toInt(1)) - 1) * size;
            records = QJsonArray();
            // On page 2 at size 20 this gives the indexes 20 to 24; a page further on leaves the
            // records empty.
            for (int i = first; i < std::min(25, first + size); ++i) {
                // Ids run from 5001 to 5025. The content is empty, so size and word count start at
                // 0, and the size text is overwritten below.
                QJsonObject one = source(5000 + i + 1, 1, QString::fromUtf8(names[i % 8]), QString(), types[i % 8]);
                one.insert("parentId", 50);
                // Cycles through 0 to 4, so five entries in a row show five different states.
                one.insert("status", i % 5);
                one.insert("sizeFormatted", QStringLiteral("%1 KB").arg(12 * (i + 1)));
                // A string here, one hour later per entry, while source() writes a number: clients
                // of this list have to read both forms.
                one.insert("createTime", QString::number(qint64(1767232800000) + i * 3600000LL));
                one.insert("dataSourceType", QJsonValue::Null);
                records.append(one);
            }
        }
        if (!body.contains("dataSourceType") && (parent == 30 || parent == 31)) {
            // Ids again follow the folder: 3001 to 3004 for folder 30, 3101 to 3104 for folder 31.
            QJsonObject note = source(parent * 100 + 1, 3, QStringLiteral("文本笔记"), QStringLiteral("不是录音"), "文本");
            QJsonObject mp3 = source(parent * 100 + 2, 1, QStringLiteral("周会.mp3"), QString(), "文件");
            // Recognisable as a recording only by its type name, since its own name has no file
            // ending.
            QJsonObject recording = source(parent * 100 + 3, 1, QStringLiteral("客户拜访"), QString(), "录音");
            // The opposite case: a plain file type, with the name as the only hint of a recording.
            // The variable hides the voice() helper within this block.
            QJsonObject voice = source(parent * 100 + 4, 1, QStringLiteral("voice_record_1767232800000.m4a"), QString(), "文件");
            // Pointers let the loop change the four objects themselves. It has to run before they
            // are put into the array, which takes copies.
            for (QJsonObject *one : {&note, &mp3, &recording, &voice}) {
                one->insert("parentId", parent);
                one->insert("dataSourceType", QJsonValue::Null);
                one->insert("dataSourceTypeName", QJsonValue::Null);
                one->insert("sizeFormatted", "96 KB");
                one->insert("status", 2);
            }
            records = QJsonArray{note, mp3, recording, voice};
        }
        // The avatar page asks by kind: files, links, texts and voice notes in every processing state.
        if (body.contains("dataSourceType")) {
            // Read as a number, so a kind sent as a string counts as 0. Every value other than 1,
            // 2 and 3 falls through to the voice notes.
            const int kind = body.value("dataSourceType").toInt();
            const QStringList names = kind == 1   ? QStringList{"产品手册.pdf", "报价单.xlsx", "合同.docx", "海报.png", "演示.mp4"}
                                      : kind == 2 ? QStringList{"https://example.invalid/article", "https://example.invalid/blog"}
                                      : kind == 3 ? QStringList{"文本笔记", "读书摘抄"}
                                                  : QStringList{"voice_record_1.m4a", "voice_record_2.m4a"};
            records = QJsonArray();
            for (int i = 0; i < names.size(); ++i) {
                // Each kind has its own ten ids: kind 1 starts at 510, kind 2 at 520, so a list
                // may hold at most ten names. Kind 4 is passed as type 1, like a file; the other
                // listed kinds keep their own number.
                QJsonObject one = source(500 + kind * 10 + i, kind == 1 || kind == 4 ? 1 : kind, names.at(i), names.at(i), "资源");
                // The five files take the states 0 to 4; the lists of two names reach only 0 and
                // 1.
                one.insert("status", i % 5);
                one.insert("dataSourceType", QString::number(kind));
                records.append(one);
            }
        }
        return Response::envelope(QJsonObject{{"size", body.value("pageSize")}, {"current", body.value("pageNo")},
                                              {"total", qint64(records.size())}, {"pages", 1}, {"records", records}});
    });
    authed(fake, "POST", "/memory/create", [](const Request &request) {
        // Only content that is really empty is refused. White space passes, unlike in folder
        // names, which are trimmed first.
        if (request.json().toObject().value("content").toString().isEmpty())
            return Response::envelope(QJsonValue::Null, 400, QStringLiteral("内容不能为空"));
        return Response::envelope(103);
    });
    // 5002 is the second entry of folder 50 in the listing above (5000 + 1 + 1). Any other id is
    // confirmed, but nothing is removed, so the next listing still shows it.
    authed(fake, "DELETE", "/memory/delete", [](const Request &request) {
        // A resource still being used elsewhere is refused.
        if (request.query.queryItemValue("id") == QLatin1String("5002"))
            return Response::envelope(QJsonValue::Null, 500, QStringLiteral("资源正在使用中"));
        return Response::envelope(true);
    });
    authed(fake, "POST", "/memory/upload", [](const Request &request) {
        const fakeservice::Part *file = filePart(request);
        if (!file)
            return Response::envelope(QJsonValue::Null, 400, QStringLiteral("缺少文件"));
        const QString name = QString::fromUtf8(file->fileName);
        // The switch for the error path: a test uploads a file with "refused" in its name to get
        // the format error.
        if (name.contains(QLatin1String("refused")))
            return Response::envelope(QJsonValue::Null, 400, QStringLiteral("文件格式不支持"));
        // parentId is read from the first part, so the form has to send the folder id ahead of the
        // file; text that is no number reads as 0. The list of parts cannot be empty here, as
        // filePart has found one in it.
        return Response::envelope(QJsonArray{QJsonObject{
            {"id", 201}, {"parentId", request.parts.first().data.toLongLong()}, {"userId", 1001}, {"name", name},
            {"url", QString(QStringLiteral("https://files.example.invalid/memory/") + name)}, {"type", 1}, {"status", 1},
            {"size", qint64(file->data.size())}, {"createTime", QDateTime::currentMSecsSinceEpoch()}}});
    });
    // The avatar code and the page number are echoed from the body; the single record is otherwise
    // fixed, whatever page is asked for.
    authed(fake, "POST", "/memory/resource-files/page", [](const Request &request) {
        const QJsonObject body = request.json().toObject();
        const QJsonArray records{QJsonObject{{"id", 301}, {"parentId", 10}, {"userId", 1001},
                                             {"ownerAvatarCode", body.value("avatarCode")}, {"name", QStringLiteral("产品手册.pdf")},
                                             {"type", 2}, {"typeName", QStringLiteral("文件")}, {"dataSourceType", "1"},
                                             {"url", "https://files.example.invalid/memory/manual.pdf"}, {"size", 204800},
                                             {"sizeFormatted", "200 KB"}, {"status", 2}, {"statusName", QStringLiteral("已完成")},
                                             {"createTime", qint64(1767232800000)}, {"updateTime", qint64(1767232800000)}}};
        return Response::envelope(QJsonObject{{"size", 20}, {"current", body.value("currentPage")}, {"total", 1}, {"pages", 1},
                                              {"records", records}});
    });
    authed(fake, "GET", "/ai/session/session-files", [](const Request &) {
        const QJsonArray records{QJsonObject{{"id", 401}, {"sessionId", "demo-session"}, {"sessionTitle", QStringLiteral("旅行计划")},
                                             {"fileUrl", "https://files.example.invalid/chat/plan.docx"}, {"fileKey", "chat/plan.docx"},
                                             {"fileSuffix", "docx"}, {"userId", 1001}, {"fileName", QStringLiteral("旅行计划.docx")},
                                             {"fileSize", 18432}, {"fileSizeFormatted", "18 KB"}, {"processingStatus", "done"},
                                             {"createTime", qint64(1767232800000)}}};
        return Response::envelope(QJsonObject{{"size", 20}, {"current", 1}, {"total", 1}, {"pages", 1}, {"records", records}});
    });
    // A downloadable file linked from the sample answer: with a length, without one, and missing.
    fake.route("GET", QStringLiteral("/files/sample-report.pdf"), [](const Request &) {
        // The padding gives the download some size: 18 bytes of header, 262144 blanks and 7 bytes
        // of end marker make 262169, a number a test can check against.
        QByteArray pdf("%PDF-1.4\n% sample\n");
        pdf.append(QByteArray(256 * 1024, ' '));
        pdf.append("\n%%EOF\n");
        return Response::text(pdf, 200, "application/pdf");
    });
    fake.route("GET", QStringLiteral("/files/sample-notes.txt"), [](const Request &) {
        // The text is left empty because the content comes from the chunks set next; the call
        // supplies the status and the content type.
        Response streamed = Response::text(QByteArray(), 200, "text/plain; charset=utf-8");
        streamed.chunks = {{QByteArray("第一段笔记。\n"), 0}, {QByteArray("第二段笔记。\n"), 50}};
        return streamed;
    });
    fake.route("GET", QStringLiteral("/files/sample-missing.pdf"), Response::text("not found", 404));
    // Bound documents and voice follow what the editor saved.
    authed(fake, "GET", "/memory/avatar-binding/avatar/*/document-ids", [&fake](const Request &request) {
        // The avatar code stands just before the closing "document-ids", hence the second piece
        // from the end. value() gives an empty string for an index out of range, where at() would
        // not be allowed.
        const QStringList path = request.path.split(u'/');
        const QJsonObject edits = fakeservice::samples::avatarEdits(fake, path.value(path.size() - 2));
        // Tests for the key, not for content, so a saved empty list means no documents and does
        // not bring the defaults back. The defaults are 101, the text note of the default listing,
        // and 301, the resource file above.
        return Response::envelope(edits.contains("documentIds") ? edits.value("documentIds") : QJsonArray{"101", "301"});
    });
    authed(fake, "POST", "/memory/get_all", [](const Request &) {
        // Fills all three keys. The last two entries below are spelled out instead because one has
        // no name and the other no type_name.
        auto memory = [](const QString &name, const QString &content, const QString &type) {
            return QJsonObject{{"name", name}, {"content", content}, {"type_name", type}};
        };
        return Response::envelope(QJsonObject{
            {"memories", QJsonArray{memory(QStringLiteral("生日"), QStringLiteral("用户的生日是三月十二日"), QStringLiteral("个人信息")),
                                    memory(QStringLiteral("爱好"), QStringLiteral("喜欢周末去爬山"), QStringLiteral("兴趣")),
                                    QJsonObject{{"content", QStringLiteral("提到过下个月要搬家到杭州")}, {"type_name", QStringLiteral("计划")}},
                                    QJsonObject{{"name", QStringLiteral("口味")}, {"content", QStringLiteral("不吃香菜，喜欢偏辣的菜")}}}},
            {"code", 0},
            {"message", "ok"}});
    });

    // Personal voices and MCP tools.
    // Uploaded samples join the list and are served back, so a new recording plays.
    struct Uploads {
        // In upload order. Nothing takes a row out, which the numbering of new ids relies on.
        QList<QJsonObject> rows;
        // Keyed by the file name that ends the row's url, such as u1.m4a; the upload handler fills
        // both together.
        QHash<QString, QByteArray> audio;
    };
    // Shared by the list, playback, bound voice and upload handlers, and alive as long as one of
    // them is. It has no lock, so these handlers must not run at the same time.
    auto uploads = std::make_shared<Uploads>();
    authed(fake, "GET", "/voice/personal/list", [uploads](const Request &) {
        // The built-in pair comes first and is built anew for each request; uploads follow in the
        // order they came in.
        QJsonArray list{voice("v1", QStringLiteral("我的声音"), 1), voice("v2", QStringLiteral("朗读腔"), 0)};
        for (const QJsonObject &row : uploads->rows)
            list.append(row);
        return Response::envelope(list);
    });
    fake.route("GET", QStringLiteral("/files/voices/*"), [uploads](const Request &request) {
        // A const lookup, so asking for an unknown name does not add an entry.
        const auto found = uploads->audio.constFind(lastSegment(request));
        return found == uploads->audio.cend() ? Response::text("not found", 404) : Response::text(*found, 200, "audio/mp4");
    });
    authed(fake, "GET", "/voice/personal/avatar-bound-voice/*", [&fake, uploads](const Request &request) {
        // An avatar without a saved voice gives an empty id here, which matches no known voice.
        const QString voiceId = fakeservice::samples::avatarEdits(fake, lastSegment(request)).value("voiceId").toString();
        // The same voices as in the list above, so an uploaded voice can be bound as well. Keep
        // the built-in pair the same in both places.
        QList<QJsonObject> known{voice("v1", QStringLiteral("我的声音"), 1), voice("v2", QStringLiteral("朗读腔"), 0)};
        known.append(uploads->rows);
        // The fallback: v1 is reported for an avatar with no saved voice or with one that is not
        // known.
        QJsonObject bound = known.first();
        for (const QJsonObject &row : std::as_const(known))
            if (row.value("voiceId").toString() == voiceId)
                bound = row;
        // voiceConfigId carries the row's id and voiceId its longer form, so for the fallback they
        // are v1 and voice-v1. isDefault is 1 whichever voice is bound, whatever its own row says.
        return Response::envelope(QJsonObject{{"avatarCode", lastSegment(request)}, {"voiceConfigId", bound.value("id")},
                                              {"voiceId", bound.value("voiceId")},
                                              {"voiceName", bound.value("voiceName")}, {"voiceType", "personal"},
                                              {"description", QJsonValue::Null}, {"url", QJsonValue::Null}, {"isDefault", 1},
                                              {"status", 1}, {"hasBoundVoice", true}});
    });
    authed(fake, "POST", "/voice/personal/upload", [uploads](const Request &request) {
        const fakeservice::Part *file = filePart(request);
        if (!file)
            return Response::envelope(QJsonValue::Null, 400, QStringLiteral("缺少文件"));
        // Counts from the rows so far: the first upload is u1, the second u2. The ids stay unique
        // because the delete route below confirms without removing a row.
        const QByteArray id = "u" + QByteArray::number(uploads->rows.size() + 1);
        const QString name = QString::fromLatin1(id) + QStringLiteral(".m4a");
        // The audio is copied out of the request, which owns the part that file points to.
        uploads->audio.insert(name, file->data);
        QJsonObject row = voice(id.constData(), QString(QStringLiteral("新录音 ") + QString::number(uploads->rows.size() + 1)), 0);
        // Built from the Host header, so the link leads back to the address and port the client
        // used. The path has to match the playback route above.
        row.insert("url", QString(QStringLiteral("http://") + QString::fromLatin1(request.header("host")) +
                                  QStringLiteral("/files/voices/") + name));
        row.insert("fileSize", qint64(file->data.size()));
        row.insert("createTime", QDateTime::currentMSecsSinceEpoch());
        // A new upload has no duration keys at all, unlike the built-in voices, so a client has to
        // cope without them.
        row.remove("duration");
        row.remove("durationFormatted");
        uploads->rows.append(row);
        // The answer has no data: the client learns of the new voice, and of its id, by loading
        // the list again.
        return Response::envelope(QJsonValue::Null);
    });
    authed(fake, "DELETE", "/voice/personal/delete/*", [](const Request &) { return Response::envelope(true); });
    authed(fake, "GET", "/user-avatar-mcp/query", [](const Request &) {
        return Response::envelope(QJsonArray{QJsonObject{{"id", 1}, {"mcpCode", "weather"}, {"mcpName", QStringLiteral("天气查询")},
                                                         {"mcpDescription", QStringLiteral("查询城市天气")}, {"mcpSource", "builtin"},
                                                         {"createTime", qint64(1767232800000)}, {"updateTime", qint64(1767232800000)},
                                                         {"creator", "system"}, {"updater", "system"}, {"iconUrl", QJsonValue::Null}}});
    });

    // The avatar picture upload: served back from this host, so a saved picture shows.
    auto pictures = std::make_shared<QHash<QString, QByteArray>>();
    fake.route("GET", QStringLiteral("/files/avatars/*"), [pictures](const Request &request) {
        // Both the upload and this route hold the map, so a picture can be fetched for as long as
        // the routes exist.
        const auto found = pictures->constFind(lastSegment(request));
        return found == pictures->cend() ? Response::text("not found", 404) : Response::text(*found, 200, "image/jpeg");
    });
    authed(fake, "POST", "/personality/user-avatar/upload", [pictures](const Request &request) {
        const fakeservice::Part *file = filePart(request);
        if (!file)
            return Response::envelope(QJsonValue::Null, 400, QStringLiteral("缺少文件"));
        const QString name = QString::fromUtf8(file->fileName);
        if (name.contains(QLatin1String("refused")))
            return Response::envelope(QJsonValue::Null, 400, QStringLiteral("文件格式不支持"));
        // Numbered, so a later picture of the same name does not replace an earlier one.
        const QString stored = QString::number(pictures->size() + 1) + QStringLiteral("-") + name;
        // A second a.jpg is kept as 2-a.jpg. The key is the plain name; percent-encoding is used
        // only in the address, where spaces and Chinese characters cannot stand as they are.
        // fileName in the answer stays the name the client sent.
        pictures->insert(stored, file->data);
        return Response::envelope(QJsonObject{{"fileName", name},
                                              {"cosUrl", QString(QStringLiteral("http://") + QString::fromLatin1(request.header("host"))
                                                                 + QStringLiteral("/files/avatars/") + QString::fromLatin1(QUrl::toPercentEncoding(stored)))},
                                              {"fileType", QString::fromUtf8(file->contentType)},
                                              {"fileSize", qint64(file->data.size())},
                                              {"uploadTime", QDateTime::currentMSecsSinceEpoch()}});
    });
}
