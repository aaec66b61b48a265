/*
 * Starts the program signed in or at its first run, then answers what a walk may type, press or
 * click. The sign-in helpers judge by the widget holding the focus and by its parents, and match
 * nothing outside app::LoginScreen. One flag, shared by the whole process, lets sign-out controls
 * in or keeps them off.
 */
#include "tests/walk/walk_start.h"

#include "app/ui/kit/privacy_policy_dialog.h"
#include "fakeservice/samples/account.h"
#include "tests/chatpage/signed_in_app.h"
#include "tests/keys/app_window.h"

#include <QLineEdit>

namespace walk {
namespace {

bool inSignIn(const QWidget *w)
{
    for (const QWidget *at = w; at; at = at->parentWidget()) {
        if (at->inherits("app::LoginScreen"))
            return true;
    }
    return false;
}

const QLineEdit *signInPhoneField(const QWidget *focus)
{
    // The cast of a null focus gives null, so the helpers built on this accept no focus at all.
    const auto *line = qobject_cast<const QLineEdit *>(focus);
    return line && line->objectName() == QLatin1String("phoneField") && inSignIn(line) ? line : nullptr;
}

bool holdsWholePhone(const QWidget *focus)
{
    const QLineEdit *phone = signInPhoneField(focus);
    return phone && phone->text() == QLatin1String(fakeservice::samples::account::kPhone);
}

bool mayLeave = false;

}  // namespace

// One seed in three: 0, 3 and 6 give a first run, 1, 2, 4 and 5 do not.
bool firstRunBySeed(std::uint32_t seed) { return seed % 3 == 0; }

bool startProgram(fakeservice::FakeService &service, const QString &dataDir, bool firstRun, std::function<void()> quit)
{
    if (!chatpagetest::startSamplesSignedIn(service, dataDir, !firstRun))
        return false;
    if (!firstRun)
        return keystest::startPastTheConsent();
    // No runner to initialize; a refusal closes the window, which the walk opens again as a
    // user starts the program again.
    app::ui::PrivacyPolicyDialog::hooks().initializeApp = nullptr;
    // The hook runs after this function has returned, so what `quit` captures must still be alive
    // then.
    app::ui::PrivacyPolicyDialog::hooks().exitProcess = [quit = std::move(quit)](int) { quit(); };
    return true;
}

QString signInText(const QWidget *focus)
{
    // An empty answer means there is nothing to type, as when the phone number is already whole.
    if (const QLineEdit *phone = signInPhoneField(focus))
        return holdsWholePhone(phone) ? QString() : QString::fromLatin1(fakeservice::samples::account::kPhone);
    if (focus && focus->inherits("app::CodeInputField") && inSignIn(focus))
        return QString::fromLatin1(fakeservice::samples::account::kSmsCode);
    return {};
}

bool returnSignsOn(const QWidget *focus)
{
    return holdsWholePhone(focus)
           || (focus && focus->objectName() == QLatin1String("agreementAgree") && inSignIn(focus));
}

bool holdsOtherText(const QWidget *focus)
{
    const QLineEdit *phone = signInPhoneField(focus);
    // Selected text does not count, since typing replaces it.
    return phone && !phone->text().isEmpty() && !holdsWholePhone(phone) && !phone->hasSelectedText();
}

bool keepsOff(const QString &label)
{
    // The first word is kept off whatever the flag says, the second only until letSignOut(true);
    // targetsIn drops such controls.
    return label.contains(QStringLiteral("注销")) || (!mayLeave && label.contains(QStringLiteral("退出登录")));
}

void letSignOut(bool allowed) { mayLeave = allowed; }

}  // namespace walk
