/*
 * Drives the consent dialog through its real widgets, with storage, process exit, link opening and
 * application start replaced by hooks that record into a Fixture. Each test builds a Fixture and
 * calls show(), which starts showIfNeeded() and runs the event loop until there is a dialog or an
 * answer. It then clicks or types and reads back what was recorded. The hooks are shared by the
 * whole process, so the Fixture built last owns them and cleanup() resets them after each test.
 */
#include "app/core/config/app_settings.h"
#include "app/core/storage/kv_storage.h"
#include "app/ui/kit/privacy_policy_dialog.h"
#include "tests/network/net_support.h"
#include "tests/webviews/webviews_tests.h"

#include <QApplication>
#include <QCheckBox>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>
#include <QVariant>

using namespace app;
using namespace app::ui;

namespace {

// Keeps every type in one hash. A missing key reads as nullopt, which lets a test tell "never
// stored" from a stored false.
class MemoryStorage : public KVStorage {
public:
    QHash<QString, QVariant> values;

    QCoro::Task<> init() override { co_return; }
    std::optional<QString> getString(const QString &key) const override
    {
        return values.contains(key) ? std::optional(values.value(key).toString()) : std::nullopt;
    }
    QCoro::Task<bool> setString(QString key, QString value) override
    {
        values.insert(key, value);
        co_return true;
    }
    std::optional<bool> getBool(const QString &key) const override
    {
        return values.contains(key) ? std::optional(values.value(key).toBool()) : std::nullopt;
    }
    QCoro::Task<bool> setBool(QString key, bool value) override
    {
        values.insert(key, value);
        co_return true;
    }
    std::optional<qint64> getInt(const QString &key) const override
    {
        return values.contains(key) ? std::optional(values.value(key).toLongLong()) : std::nullopt;
    }
    QCoro::Task<bool> setInt(QString key, qint64 value) override
    {
        values.insert(key, value);
        co_return true;
    }
    QCoro::Task<bool> remove(QString key) override
    {
        values.remove(key);
        co_return true;
    }
};

// A plain coroutine rather than a coroutine lambda: the pointer is a parameter, so it lives in the
// coroutine's own frame and not in a closure that may be gone.
QCoro::Task<std::shared_ptr<KVStorage>> give(std::shared_ptr<KVStorage> storage)
{
    co_return storage;
}

// Members are destroyed in reverse order, so host and any dialog still in it go before the exits
// and opened lists that the hooks write to. The hooks hold this object's address, so it must stay
// where it was built.
struct Fixture {
    std::shared_ptr<MemoryStorage> storage;
    QList<int> exits;
    QStringList opened;
    int initializations = 0;
    QWidget host;
    std::shared_ptr<nettest::Outcome<bool>> answer = std::make_shared<nettest::Outcome<bool>>();
    bool shown = false;

    explicit Fixture(std::shared_ptr<MemoryStorage> given = std::make_shared<MemoryStorage>()) : storage(given)
    {
        // Storage is captured as a shared pointer of its own, while the other three hooks reach
        // back into this Fixture.
        PrivacyPolicyDialog::hooks() = {
            .openStorage = [given] { return give(given); },
            .exitProcess = [this](int code) { exits << code; },
            .openLocation = [this](const QString &location) { opened << location; },
            .initializeApp = [this] { ++initializations; },
        };
        // The dialog's width is measured against this: 80 % of 800 gives the 640 checked below.
        host.resize(800, 600);
        host.show();
    }
    // The answer is awaited here, while the hooks still reach this storage.
    ~Fixture()
    {
        // A test may end with the dialog still up; refusing here lets the pending call finish.
        if (PrivacyPolicyDialog *open = dialog())
            open->finish(false);
        // Without a call to show() nothing would ever complete the answer, and the wait would run
        // to its timeout.
        if (shown)
            (void)QTest::qWaitFor([this] { return answer->done; });
    }

    // Returns null when the answer came without a dialog, but also when neither came in time, so a
    // test expecting no dialog must check answer->done as well.
    PrivacyPolicyDialog *show()
    {
        shown = true;
        nettest::collect(PrivacyPolicyDialog::showIfNeeded(&host), answer);
        (void)QTest::qWaitFor([this] { return answer->done || dialog(); });
        return dialog();
    }
    // Looked up afresh on each call, so it turns null once the dialog has been deleted.
    PrivacyPolicyDialog *dialog() const { return host.findChild<PrivacyPolicyDialog *>(); }
    QLabel *label(const QString &text) const
    {
        for (QLabel *label : host.findChildren<QLabel *>()) {
            if (label->text() == text)
                return label;
        }
        return nullptr;
    }
};

}  // namespace

void PrivacyPolicyTest::init()
{
    // The variable has to be set before the reload, or the expected link addresses would not use
    // this host.
    qputenv("MIRELO_WEB_HOST", "https://www.mirelo.test");
    AppSettings::reload();
}

// Runs after a failed test too. The test's Fixture is already destroyed by then, so this drops
// hooks that still point at it.
void PrivacyPolicyTest::cleanup()
{
    PrivacyPolicyDialog::resetHooks();
    qunsetenv("MIRELO_WEB_HOST");
    AppSettings::reload();
}

void PrivacyPolicyTest::agreedBeforeShowsNothing()
{
    Fixture f;
    f.storage->values.insert(PrivacyPolicyDialog::kAgreedKey, true);
    QVERIFY(!f.show());
    QVERIFY(f.answer->done);
    QCOMPARE(f.answer->value, std::optional<bool>(true));
}

void PrivacyPolicyTest::tickGatesAgreementAndAgreeingStoresIt()
{
    Fixture f;
    PrivacyPolicyDialog *dialog = f.show();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->box()->width(), 640);  // 80 % of the window
    QVERIFY(!dialog->agreeButton()->isEnabled());
    QVERIFY(dialog->disagreeButton()->isEnabled());

    // Neither Esc nor a press on the barrier answers.
    QTest::keyClick(dialog, Qt::Key_Escape);
    // A point near the corner, outside the box.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
    // Lets the event loop turn, so that a close put off until later would show in the next check.
    QTest::qWait(10);
    QVERIFY(f.dialog());

    // The text flips the tick as the box does.
    QTest::mouseClick(f.label(QStringLiteral("我已阅读并同意上述协议")), Qt::LeftButton);
    QVERIFY(dialog->isTicked());
    QVERIFY(dialog->agreeButton()->isEnabled());
    QTest::mouseClick(f.label(QStringLiteral("我已阅读并同意上述协议")), Qt::LeftButton);
    QVERIFY(!dialog->agreeButton()->isEnabled());
    dialog->findChild<QCheckBox *>()->click();
    QVERIFY(dialog->agreeButton()->isEnabled());

    QTest::mouseClick(dialog->agreeButton(), Qt::LeftButton);
    QTRY_VERIFY(f.answer->done);
    QCOMPARE(f.answer->value, std::optional<bool>(true));
    QCOMPARE(f.storage->getBool(PrivacyPolicyDialog::kAgreedKey), std::optional<bool>(true));
    // Agreeing starts the application exactly once.
    QCOMPARE(f.initializations, 1);
    QVERIFY(f.exits.isEmpty());
    QTRY_VERIFY(!f.dialog());
}

void PrivacyPolicyTest::agreementLinksKeepTheTick()
{
    Fixture f;
    PrivacyPolicyDialog *dialog = f.show();
    QVERIFY(dialog);
    // Ticked first, so that a link click that also flipped the tick would be noticed at the end.
    dialog->setTicked(true);
    QTest::mouseClick(f.label(QStringLiteral("• 《用户协议》")), Qt::LeftButton);
    QTest::mouseClick(f.label(QStringLiteral("• 《隐私协议》")), Qt::LeftButton);
    // Also guards the at(i) calls below, which need both entries.
    QCOMPARE(f.opened.size(), 2);

    struct Expected {
        QString url;
        QString title;
    };
    const QList<Expected> expected{
        {QStringLiteral("https://www.mirelo.test/static-page/user-agreement"), QStringLiteral("用户协议")},
        {QStringLiteral("https://www.mirelo.test/static-page/privacy-policy"), QStringLiteral("隐私协议")},
    };
    for (int i = 0; i < 2; ++i) {
        const QString location = f.opened.at(i);
        // Checked before decoding: the inner address must be escaped, or its own characters would
        // mix with the outer query.
        QVERIFY2(location.startsWith(QLatin1String("/custom_webview?url=https%3A%2F%2F")), qPrintable(location));
        // Both titles begin with a Chinese character whose first UTF-8 byte is E7 or E9, hence
        // "%E".
        QVERIFY2(location.contains(QLatin1String("&title=%E")), qPrintable(location));
        const QUrlQuery query(QUrl(location).query());
        QCOMPARE(query.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded), expected.at(i).url);
        QCOMPARE(query.queryItemValue(QStringLiteral("title"), QUrl::FullyDecoded), expected.at(i).title);
    }
    QVERIFY(dialog->isTicked());
    QVERIFY(!f.answer->done);
}

void PrivacyPolicyTest::refusingEndsTheProgramWithZero()
{
    Fixture f;
    PrivacyPolicyDialog *dialog = f.show();
    QVERIFY(dialog);
    // Shows that a refusal counts even with the tick set.
    dialog->setTicked(true);
    QTest::mouseClick(dialog->disagreeButton(), Qt::LeftButton);
    QCOMPARE(f.exits, QList<int>{0});
    QTRY_VERIFY(f.answer->done);
    QCOMPARE(f.answer->value, std::optional<bool>(false));
    // Holds only for nullopt; a stored false would fail here, since the optional would have a
    // value.
    QVERIFY(!f.storage->getBool(PrivacyPolicyDialog::kAgreedKey));
    QTRY_VERIFY(!f.dialog());

    // Asked again on the next start.
    Fixture next(f.storage);
    // Built on the first Fixture's storage, so it sees what the refusal left behind. Its
    // destructor answers this second dialog.
    QVERIFY(next.show());
}

// A second call while the dialog is up waits for the same answer; the keyboard starts on
// the tick, so Space, Tab, Tab, Space ticks it and presses "同意".
void PrivacyPolicyTest::oneDialogAtATimeAnsweredFromTheKeyboard()
{
    Fixture f;
    f.host.activateWindow();
    // Without an active window there is no focus widget to send keys to.
    QVERIFY(QTest::qWaitForWindowActive(&f.host));
    QVERIFY(f.show());
    auto second = std::make_shared<nettest::Outcome<bool>>();
    nettest::collect(PrivacyPolicyDialog::showIfNeeded(&f.host), second);
    // Gives the second call its chance to build a dialog before they are counted.
    QCoreApplication::processEvents();
    QCOMPARE(f.host.findChildren<PrivacyPolicyDialog *>().size(), 1);
    PrivacyPolicyDialog *dialog = f.dialog();
    QCOMPARE(QApplication::focusWidget(), dialog->findChild<QCheckBox *>());

    // The focus widget is read again for each key because Tab moves it. The tick must come first:
    // a disabled button is skipped by Tab.
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Space})
        QTest::keyClick(QApplication::focusWidget(), key);
    QTRY_VERIFY(f.answer->done && second->done);
    QCOMPARE(f.answer->value, std::optional<bool>(true));
    QCOMPARE(second->value, std::optional<bool>(true));
    QVERIFY(f.exits.isEmpty());
    QTRY_VERIFY(!f.dialog());
}

// Tab's round from the tick reaches both links, each drawn ringed while it has the keyboard;
// Space on the one and Return on the other open their documents, as a click does.
void PrivacyPolicyTest::agreementLinksOpenFromTheKeyboard()
{
    Fixture f;
    f.host.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.host));
    PrivacyPolicyDialog *dialog = f.show();
    QVERIFY(dialog);
    QLabel *user = f.label(QStringLiteral("• 《用户协议》"));
    QLabel *privacy = f.label(QStringLiteral("• 《隐私协议》"));
    QVERIFY(user && privacy);

    // Presses Tab at most six times, so a link outside the round fails the check instead of
    // looping forever.
    const auto tabTo = [&](QWidget *link) {
        for (int press = 0; press < 6 && QApplication::focusWidget() != link; ++press) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY(QApplication::focusWidget() && dialog->isAncestorOf(QApplication::focusWidget()));
        }
        QCOMPARE(QApplication::focusWidget(), link);
        // The same link is grabbed with and without the window's keyboard-focus flag; a difference
        // between the pictures is the ring. The flag is then put back for the next link.
        const QImage ringed = link->grab().toImage();
        f.host.setAttribute(Qt::WA_KeyboardFocusChange, false);
        QVERIFY2(link->grab().toImage() != ringed, "no ring round the link");
        f.host.setAttribute(Qt::WA_KeyboardFocusChange, true);
    };
    tabTo(user);
    QTest::keyClick(user, Qt::Key_Space);
    QCOMPARE(f.opened, QStringList{PrivacyPolicyDialog::userAgreementLocation()});
    tabTo(privacy);
    QTest::keyClick(privacy, Qt::Key_Return);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(f.opened, (QStringList{PrivacyPolicyDialog::userAgreementLocation(), PrivacyPolicyDialog::privacyPolicyLocation()}));
    QVERIFY(!f.answer->done);
}
