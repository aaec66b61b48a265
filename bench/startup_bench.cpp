// Start-up cost of the program next to a bare Qt Widgets window built with the same Qt
// (bare_window): time from launch to the first mapped window, and PSS (the process and
// its children) once it has sat idle. Everything runs on a private virtual display; each
// launch gets a fresh home folder with a session bus of its own. The program runs against
// the sample service and starts signed in: a helper run of this binary signs in at the
// service and stores the session with the program's own storage code, so the tokens sit
// in a private credential store just as a real sign-in leaves them.
//
//   startup_bench [--runs N] [--idle SECONDS] [--build DIR]
#include "app/core/services/token_service.h"
#include "app/core/services/user_info.h"
#include "app/core/services/user_service.h"
#include "app/core/storage/kv_storage.h"
#include "app/core/storage/secret_store.h"
#include "app/core/storage/storage_factory.h"
#include "app/core/storage/storage_keys.h"
#include "app/core/storage/storage_paths.h"
#include "samples/account.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <qcoro/qcorotask.h>

#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

namespace {

// ---------------------------------------------------------------- the helper run

QJsonObject postJson(QNetworkAccessManager &network, const QUrl &url, const QJsonObject &body, const QByteArray &token)
{
    // An empty `body` selects GET and a filled one POST; an empty `token` leaves the Authorization
    // header out, as the sign-in call needs.
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token);
    QNetworkReply *reply = body.isEmpty() ? network.get(request)
                                          : network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    // The nested loop turns the asynchronous reply into a blocking call. `finished` is emitted on
    // errors too, so a refused connection also ends the wait; the answer then parses to an empty
    // object, which the caller notices as a missing field.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return answer.value(QStringLiteral("data")).toObject();
}

QString storeMismatchText() { return QStringLiteral("the credential store does not hold the token"); }
QString flagsRefusedText() { return QStringLiteral("the preferences refused the flags"); }

// Stores one signed-in session and returns an empty string on success, otherwise the reason as
// text. The parameters are taken by value because the coroutine can suspend, and references to the
// caller's temporaries could dangle by the time it resumes.
QCoro::Task<QString> storeSession(QString token, qint64 expiresAt, QString refresh, QJsonObject user)
{
    try {
        co_await app::TokenService::saveToken(token, expiresAt, std::nullopt, refresh);
        const std::optional<app::UserInfo> info = app::UserInfo::fromJson(user);
        // User data that does not parse is skipped and does not count as a failure; the token and
        // the flags decide the result.
        if (info)
            co_await app::UserService::saveUserInfo(*info);
        const std::shared_ptr<app::KVStorage> storage = co_await app::StorageFactory::create();
        const bool agreed = co_await storage->setBool(app::StorageKeys::privacyPolicyAgreed, true);
        const bool onboarded = co_await storage->setBool(app::StorageKeys::onboardingCompleted, true);
        if (!agreed || !onboarded)
            co_return flagsRefusedText();
        // Tokens the store did not take live in memory only: the program would start signed out.
        app::KeychainSecretStore store;
        // Reads the token back through a store object of its own, so success means that the
        // credential store returned the same text, and not just that `saveToken` came back without
        // throwing.
        const app::SecretRead read = co_await store.read(app::StorageKeys::authToken);
        if (read.status != app::SecretRead::Found || read.value != token)
            co_return storeMismatchText();
        co_return QString();
    } catch (const std::exception &e) {
        co_return QString::fromUtf8(e.what());
    }
}

// Body of the helper run. Its return value becomes the exit code, which `runQuietly` in the parent
// checks: 0 once the session is stored, 1 with a line on stderr otherwise.
int prepareSession(const QString &serviceUrl, const QString &dataDir)
{
    // The data folder has to be set before `storeSession` creates any storage, so that the session
    // lands in the folder the measured program is given through MIRELO_DATA_DIR.
    app::StoragePaths::setDataDir(dataDir);
    QNetworkAccessManager network;
    const QJsonObject tokens =
        postJson(network, QUrl(serviceUrl + QStringLiteral("/api/v2/auth/user/login")),
                 QJsonObject{{QStringLiteral("phone"), QString::fromLatin1(fakeservice::samples::account::kPhone)},
                             {QStringLiteral("smsCode"), QString::fromLatin1(fakeservice::samples::account::kSmsCode)}},
                 {});
    const QString token = tokens.value(QStringLiteral("accessToken")).toString();
    if (token.isEmpty()) {
        std::fprintf(stderr, "sign-in at %s failed\n", qPrintable(serviceUrl));
        return 1;
    }
    const QJsonObject user = postJson(network, QUrl(serviceUrl + QStringLiteral("/api/v2/auth/user/get-user-info")),
                                      {}, token.toUtf8())
                                 .value(QStringLiteral("user"))
                                 .toObject();
    // `waitFor` spins an event loop until the coroutine ends, so this plain function can use its
    // result. The expiry passes through a double because JSON numbers are read that way; whole
    // numbers stay exact up to 2^53.
    const QString failure =
        QCoro::waitFor(storeSession(token, qint64(tokens.value(QStringLiteral("expiresTime")).toDouble()),
                                    tokens.value(QStringLiteral("refreshToken")).toString(), user));
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "storing the session failed: %s\n", qPrintable(failure));
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------- measuring

struct Options {
    int runs = 5;
    int idleSeconds = 5;
    QString buildDir;
};

// A child that is stopped (TERM, then KILL) when it goes out of scope.
class Child {
public:
    Child() = default;
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    ~Child() { stop(); }

    // Returns false if the program cannot be started within 10 s. A null `input` leaves the
    // child's stdin open, while a non-null one, even if empty, is written and followed by end of
    // file. Pass `readOutput` only if the caller reads the child's stdout.
    bool start(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
               const QByteArray &input = {}, bool readOutput = false)
    {
        process_ = std::make_unique<QProcess>();
        process_->setProcessEnvironment(environment);
        process_->setProcessChannelMode(QProcess::SeparateChannels);
        // Unread output would fill the pipe and stall the child.
        if (!readOutput)
            process_->setStandardOutputFile(QProcess::nullDevice());
        process_->setStandardErrorFile(QProcess::nullDevice());
        process_->start(program, arguments);
        if (!process_->waitForStarted(10000))
            return false;
        if (!input.isNull()) {
            process_->write(input);
            process_->closeWriteChannel();
        }
        return true;
    }
    QProcess *process() const { return process_.get(); }
    qint64 pid() const { return process_ ? process_->processId() : 0; }
    void stop()
    {
        if (!process_ || process_->state() == QProcess::NotRunning)
            return;
        // Asks politely first and waits up to 5 s, so the child can shut down in order; KILL
        // follows only if it is still there. Stopping one child can therefore block for about 10 s
        // at worst.
        process_->terminate();
        if (!process_->waitForFinished(5000)) {
            process_->kill();
            process_->waitForFinished(5000);
        }
    }

private:
    std::unique_ptr<QProcess> process_;
};

// Watches the display for top-level windows being mapped.
class MapWatcher {
public:
    explicit MapWatcher(const QByteArray &display)
    {
        // `xcb_connect` returns a connection object even when it fails, so the error has to be
        // asked for separately, and the destructor must disconnect in both cases. After a failure
        // `ok_` stays false.
        connection_ = xcb_connect(display.constData(), nullptr);
        if (xcb_connection_has_error(connection_))
            return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        // Substructure events on the root report the mapping of its direct children, whichever
        // client owns them. That lets the bench see another process's window without its help.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        // xcb buffers requests. Without the flush the event mask could still sit in this process
        // when the measured program maps its window, and the event would be missed.
        xcb_flush(connection_);
        ok_ = true;
    }
    ~MapWatcher() { xcb_disconnect(connection_); }
    bool ok() const { return ok_; }

    // Throws away what is already queued, so that a window mapped by an earlier launch is not
    // taken for the next program's. The caller owns each event xcb hands out and has to free it.
    void drain()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection_))
            free(event);
    }
    // True once a window of the root is mapped, within the time limit.
    bool waitForMap(int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            // Empties xcb's own queue before sleeping in `poll`: events already read from the
            // socket no longer make the descriptor readable, so polling first could sleep past one
            // that has arrived.
            while (xcb_generic_event_t *event = xcb_poll_for_event(connection_)) {
                // The top bit of the response type marks events sent by another client, so it is
                // masked off before comparing. The `event` field names the window on which the
                // event was selected, here the root.
                const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY
                    && reinterpret_cast<xcb_map_notify_event_t *>(event)->event == root_;
                free(event);
                if (mapped)
                    return true;
            }
            if (xcb_connection_has_error(connection_))
                return false;
            // Sleeps until the server sends something or the time left runs out. The lower bound
            // of 1 ms matters because the limit may pass after the loop's check, and a negative
            // timeout would make `poll` wait without end.
            pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
            ::poll(&fd, 1, int(std::max<qint64>(1, timeoutMs - timer.elapsed())));
        }
        return false;
    }

private:
    xcb_connection_t *connection_ = nullptr;
    xcb_window_t root_ = 0;
    bool ok_ = false;
};

// Returns `pid` followed by its direct and indirect children, from one pass over /proc. A process
// that ends between the listing and the opening of its stat file is left out.
QList<qint64> withDescendants(qint64 pid)
{
    // Keyed by parent: a process 12 started by 10 is stored as 10 -> 12, so all children of one
    // process can be looked up together.
    std::multimap<qint64, qint64> children;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const qint64 child = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            children.emplace(fields[1].toLongLong(), child);
    }
    QList<qint64> all{pid};
    // The list grows while it is walked, which makes this a breadth-first search: with 11 and 12
    // under 10, and 13 under 12, it becomes 10, 11, 12, 13. Going by index keeps the loop valid
    // when an append moves the storage; an iterator would not survive that.
    for (qsizetype i = 0; i < all.size(); ++i) {
        const auto [first, last] = children.equal_range(all[i]);
        for (auto it = first; it != last; ++it)
            all.append(it->second);
    }
    return all;
}

// Reads the kernel's total for one process, in kB. A process that has gone or cannot be read
// counts as 0, so it adds nothing to the tree's sum.
qint64 pssKb(qint64 pid)
{
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : rollup.readAll().split('\n'))
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').first().toLongLong();
    return 0;
}

// PSS charges a shared page to its users in equal parts, so adding it up over the tree does not
// count shared libraries once per process, as a sum of resident sizes would.
qint64 treePssKb(qint64 pid)
{
    qint64 total = 0;
    for (const qint64 each : withDescendants(pid))
        total += pssKb(each);
    return total;
}

// PSS by mapped file (segments of one file together; anonymous memory as "[anon]").
std::vector<std::pair<qint64, QString>> largestMappings(qint64 pid, int count)
{
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!smaps.open(QIODevice::ReadOnly))
        return {};
    // Sums kB per mapping name for the one process given; unlike `treePssKb`, its children are not
    // included. `current` carries the name from a mapping's header line to the "Pss:" line below
    // it.
    std::map<QString, qint64> byName;
    QString current;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        if (line.startsWith("Pss:")) {
            byName[current] += line.mid(4).trimmed().split(' ').first().toLongLong();
            continue;
        }
        const int colon = line.indexOf(':');
        const int space = line.indexOf(' ');
        // Tells a header from an attribute line. A header has its first space before any colon and
        // a dash in its first word; "Size: 4 kB" has the colon first and is passed over.
        if (space > 0 && (colon < 0 || colon > space) && line.left(space).contains('-')) {
            // "start-end perms offset dev inode [path]"
            const QList<QByteArray> fields = line.simplified().split(' ');
            // Five fields come before the path, so a sixth means the mapping has a name. The rest
            // is joined again because a path may itself contain spaces.
            current = fields.size() > 5 ? QString::fromUtf8(fields.mid(5).join(' ')) : QStringLiteral("[anon]");
        }
    }
    // The size goes first in the pair so that the default ordering, reversed, puts the largest
    // mapping at the front; the name only breaks ties.
    std::vector<std::pair<qint64, QString>> sorted;
    for (const auto &[name, kb] : byName)
        sorted.emplace_back(kb, name);
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    if (int(sorted.size()) > count)
        sorted.resize(count);
    return sorted;
}

bool waitForPath(const QString &path, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!QFileInfo::exists(path)) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// True only if the program started, ended by itself within 30 s and returned 0. Its stderr is
// forwarded, so the reason a helper run prints reaches the user.
bool runQuietly(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The keyring daemon's plain form of a keyring without a password, named the default.
bool writeOpenKeyring(const QString &folder)
{
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile keyring(folder + QStringLiteral("/login.keyring"));
    QFile alias(folder + QStringLiteral("/default"));
    // The chain stops at the first step that fails. Both files are flushed and closed when the
    // function returns, which is before the keyring daemon is started and reads them.
    return keyring.open(QIODevice::WriteOnly)
        && keyring.write("[keyring]\ndisplay-name=login\nctime=0\nmtime=0\nlock-on-idle=false\nlock-after=false\n") > 0
        && alias.open(QIODevice::WriteOnly) && alias.write("login") == 5;
}

struct Sample {
    double mapMs = 0;
    qint64 pssKb = 0;
};

// `sample` stays empty if any step of the launch failed, so a caller never sees a half-filled
// measurement; the reason has been printed by then.
struct Launch {
    std::optional<Sample> sample;
    std::vector<std::pair<qint64, QString>> mappings;
};

class Bench {
public:
    Bench(Options options, QByteArray display, QString serviceUrl)
        : options_(std::move(options)), display_(std::move(display)), serviceUrl_(std::move(serviceUrl)), watcher_(display_)
    {
    }
    bool ready() const { return watcher_.ok(); }

    // One launch in a fresh home; `signedIn` stores a session for the program first.
    Launch launch(const QString &program, bool signedIn)
    {
        Launch result;
        // Declared ahead of the child processes, so it is destroyed after them: on every return
        // the measured program stops first, then the keyring, then the bus, and only then is the
        // folder they use removed.
        QTemporaryDir home;
        const QString root = home.path();
        for (const char *sub : {"config", "data", "cache", "runtime", "mirelo"})
            QDir(root).mkpath(QString::fromLatin1(sub));
        QFile::setPermissions(root + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Inherited values would tie the program to the user's own session. With WAYLAND_DISPLAY
        // or QT_QPA_PLATFORM left in place, Qt could also open its window somewhere other than the
        // watched X display, and the wait would time out.
        for (const char *name : {"DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "PULSE_SERVER",
                                 "MIRELO_SCREENSHOT", "SESSION_MANAGER"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("HOME"), root);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display_));
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("MIRELO_DATA_DIR"), root + QStringLiteral("/mirelo"));
        env.insert(QStringLiteral("MIRELO_SERVICE_URL"), serviceUrl_);
        env.insert(QStringLiteral("MIRELO_WEB_HOST"), serviceUrl_);
        // `replace` edits in place, hence the copy. Only the scheme changes from "http:" to "ws:";
        // host and port stay the same.
        env.insert(QStringLiteral("MIRELO_WS_HOST"), QString(serviceUrl_).replace(QStringLiteral("http:"), QStringLiteral("ws:")));

        // A session bus of the launch's own, as a desktop session has one.
        const QString busPath = root + QStringLiteral("/runtime/bus");
        // `--nofork` keeps the daemon a direct child, so `Child` can stop it; had it forked into
        // the background, the process to stop would be one `Child` does not know. `--foreground`
        // does the same for the keyring below.
        Child bus;
        if (!bus.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                        QStringLiteral("--address=unix:path=") + busPath},
                       env)
            || !waitForPath(busPath, 5000)) {
            std::fprintf(stderr, "no session bus could be started\n");
            return result;
        }
        // Set only now that the socket exists. The keyring, the helper run and the measured
        // program are all started with this `env`, so they meet on the same bus.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + busPath);

        Child keyring;
        if (signedIn) {
            // A credential store whose default keyring is open from the start (a throw-away
            // one in the launch's temporary home), then the session.
            if (!writeOpenKeyring(root + QStringLiteral("/data/keyrings"))
                || !keyring.start(QStringLiteral("gnome-keyring-daemon"),
                                  {QStringLiteral("--foreground"), QStringLiteral("--components=secrets")}, env)
                || !waitForBusName(env, QStringLiteral("org.freedesktop.secrets"))) {
                std::fprintf(stderr, "no credential store could be started (gnome-keyring-daemon)\n");
                return result;
            }
            // Runs this binary again as a separate process, because the storage code must see the
            // launch's home, bus and keyring rather than the bench's own. It finishes before the
            // timer starts, so signing in is not part of the measured time.
            if (!runQuietly(QCoreApplication::applicationFilePath(),
                            {QStringLiteral("--prepare-session"), serviceUrl_, root + QStringLiteral("/mirelo")}, env)) {
                std::fprintf(stderr, "the session could not be prepared\n");
                return result;
            }
        }

        Child measured;
        // Draining comes last before the start, and the timer begins before the process is
        // created, so the figure includes spawning and loading. A window mapped while `start`
        // still waits is queued by the server and found by `waitForMap`.
        watcher_.drain();
        QElapsedTimer timer;
        timer.start();
        if (!measured.start(program, {}, env)) {
            std::fprintf(stderr, "%s did not start\n", qPrintable(program));
            return result;
        }
        if (!watcher_.waitForMap(30000)) {
            std::fprintf(stderr, "%s mapped no window within 30 s\n", qPrintable(program));
            return result;
        }
        Sample sample;
        sample.mapMs = double(timer.nsecsElapsed()) / 1e6;
        // The idle time counts from the first mapped window, not from the launch, so a slow start
        // does not shorten it.
        QThread::sleep(options_.idleSeconds);
        if (measured.process()->state() != QProcess::Running) {
            std::fprintf(stderr, "%s ended while idle\n", qPrintable(program));
            return result;
        }
        sample.pssKb = treePssKb(measured.pid());
        result.mappings = largestMappings(measured.pid(), 8);
        result.sample = sample;
        return result;
    }

private:
    // A running daemon may not have claimed its name yet, and a helper started too early would
    // find no credential store. This asks the bus every 50 ms or so; the 10 s limit is checked
    // between queries, so one that hangs can stretch it by up to 5 s.
    static bool waitForBusName(const QProcessEnvironment &env, const QString &name)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000) {
            QProcess query;
            query.setProcessEnvironment(env);
            query.start(QStringLiteral("dbus-send"),
                        {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                         QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                         QStringLiteral("org.freedesktop.DBus.NameHasOwner"), QStringLiteral("string:") + name});
            if (query.waitForFinished(5000) && query.readAllStandardOutput().contains("boolean true"))
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    Options options_;
    QByteArray display_;
    QString serviceUrl_;
    // Must stay declared after `display_`: members are built in declaration order, and the watcher
    // connects using that member, the constructor's parameter having been moved from already.
    MapWatcher watcher_;
};

// Needs at least one value. The copy is sorted, leaving the caller's order alone; an even count
// takes the mean of the middle two, so 4, 1, 3, 2 gives 2.5.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Summary {
    double mapMs;
    double mapMin;
    double mapMax;
    double pssMb;
    double pssMin;
    double pssMax;
};

Summary summarise(const std::vector<Sample> &samples)
{
    std::vector<double> maps, pss;
    for (const Sample &s : samples) {
        maps.push_back(s.mapMs);
        pss.push_back(double(s.pssKb) / 1024.0);
    }
    // The values are matched to the fields of `Summary` by position, so a change in the order
    // there has to be made here as well.
    return {median(maps), *std::min_element(maps.begin(), maps.end()), *std::max_element(maps.begin(), maps.end()),
            median(pss),  *std::min_element(pss.begin(), pss.end()),   *std::max_element(pss.begin(), pss.end())};
}

// A number counts as taken if either its lock file or its socket exists. Returns -1 when 99 to 199
// are all in use, which `measure` checks before it starts the server.
int freeDisplayNumber()
{
    for (int n = 99; n < 200; ++n)
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))
            && !QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
            return n;
    return -1;
}

int measure(const Options &options)
{
    const QString mirelo = options.buildDir + QStringLiteral("/Mirelo");
    const QString bare = options.buildDir + QStringLiteral("/bench/bare_window");
    const QString service = options.buildDir + QStringLiteral("/fakeservice/mirelo-fakeservice");
    for (const QString &path : {mirelo, bare, service})
        if (!QFileInfo(path).isExecutable()) {
            std::fprintf(stderr, "missing %s (build Mirelo, bare_window and mirelo-fakeservice)\n", qPrintable(path));
            return 1;
        }

    const int number = freeDisplayNumber();
    const QByteArray display = ":" + QByteArray::number(number);
    Child xvfb;
    if (number < 0
        || !xvfb.start(QStringLiteral("Xvfb"),
                       {QString::fromLatin1(display), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")},
                       QProcessEnvironment::systemEnvironment())
        || !waitForPath(QStringLiteral("/tmp/.X11-unix/X%1").arg(number), 10000)) {
        std::fprintf(stderr, "no virtual display could be started (Xvfb)\n");
        return 1;
    }

    // The service's stdout is kept because its first line carries the address it listens on, which
    // is read below and handed to every launch. Declared after the display server and before the
    // bench, it is stopped between the two on return.
    Child fake;
    if (!fake.start(service, {}, QProcessEnvironment::systemEnvironment(), {}, true)
        || !fake.process()->waitForReadyRead(10000)) {
        std::fprintf(stderr, "the sample service did not start\n");
        return 1;
    }
    const QString serviceUrl = QString::fromUtf8(fake.process()->readLine()).trimmed();

    Bench bench(options, display, serviceUrl);
    if (!bench.ready()) {
        std::fprintf(stderr, "cannot watch the display %s\n", display.constData());
        return 1;
    }
    std::printf("startup_bench: %d runs each, idle %d s, display %s, service %s\n", options.runs, options.idleSeconds,
                display.constData(), qPrintable(serviceUrl));
    std::printf("%-12s %4s %12s %12s\n", "program", "run", "window ms", "idle PSS MB");
    std::vector<Sample> bareSamples, programSamples;
    std::vector<std::pair<qint64, QString>> mappings;
    // The two programs take turns within each run, so a slow change in the machine's load falls on
    // both rather than on one side of the ratio.
    for (int run = 1; run <= options.runs; ++run) {
        const Launch b = bench.launch(bare, false);
        const Launch p = bench.launch(mirelo, true);
        // One failed launch ends the whole bench with code 1, so the medians are always taken over
        // the full number of runs.
        if (!b.sample || !p.sample)
            return 1;
        bareSamples.push_back(*b.sample);
        programSamples.push_back(*p.sample);
        mappings = p.mappings;
        std::printf("%-12s %4d %12.1f %12.1f\n", "bare window", run, b.sample->mapMs, double(b.sample->pssKb) / 1024.0);
        std::printf("%-12s %4d %12.1f %12.1f\n", "Mirelo", run, p.sample->mapMs, double(p.sample->pssKb) / 1024.0);
        // Written to a pipe or a file, stdout is buffered in blocks; flushing shows each run's
        // figures as soon as they exist.
        std::fflush(stdout);
    }

    const Summary b = summarise(bareSamples);
    const Summary p = summarise(programSamples);
    std::printf("\nmedian (min-max)    window ms               idle PSS MB\n");
    std::printf("bare window   %7.1f (%6.1f-%6.1f)   %6.1f (%5.1f-%5.1f)\n", b.mapMs, b.mapMin, b.mapMax, b.pssMb,
                b.pssMin, b.pssMax);
    std::printf("Mirelo        %7.1f (%6.1f-%6.1f)   %6.1f (%5.1f-%5.1f)\n", p.mapMs, p.mapMin, p.mapMax, p.pssMb,
                p.pssMin, p.pssMax);
    std::printf("ratio         %7.2fx                    %6.2fx\n", p.mapMs / b.mapMs, p.pssMb / b.pssMb);
    // The aims are judged on the medians: a bare window at 200 ms allows 300 ms, and 46080 kB is
    // exactly 45 MB and still meets the limit. Missing an aim is only printed; the exit code stays
    // 0.
    std::printf("aims          window <= 1.5x: %s       idle PSS <= 45 MB: %s\n",
                p.mapMs <= 1.5 * b.mapMs ? "met" : "NOT met", p.pssMb <= 45.0 ? "met" : "NOT met");
    std::printf("\nlargest mappings of Mirelo by PSS (last run):\n");
    for (const auto &[kb, name] : mappings)
        std::printf("  %8.1f MB  %s\n", double(kb) / 1024.0, qPrintable(name));
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // The form in which `Bench::launch` calls this binary: the flag, the service's address and the
    // data folder. It has to be recognised before the options are read, or the helper would begin
    // a measurement of its own.
    if (arguments.size() == 4 && arguments[1] == QLatin1String("--prepare-session"))
        return prepareSession(arguments[2], arguments[3]);

    Options options;
    options.buildDir = QStringLiteral(MIRELO_BENCH_BINARY_DIR);
    // Options are read as pairs of name and value. An unknown name is skipped along with its
    // value, and a last name without a value is ignored.
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        // Text that is no number converts to 0 and is raised to 1, so `summarise` always has a
        // sample to work on. For `--idle` 0 is a valid value and means measuring right after the
        // window appears.
        if (arguments[i] == QLatin1String("--runs"))
            options.runs = std::max(1, arguments[i + 1].toInt());
        else if (arguments[i] == QLatin1String("--idle"))
            options.idleSeconds = std::max(0, arguments[i + 1].toInt());
        else if (arguments[i] == QLatin1String("--build"))
            options.buildDir = arguments[i + 1];
    }
    ::signal(SIGPIPE, SIG_IGN);
    return measure(options);
}
