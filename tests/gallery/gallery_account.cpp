// The account screens: the settings list, account settings and cancellation, the profile
// editors, the feedback forms and the terms page, in both layouts.

#include "tests/gallery/gallery.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/utils/platform_utils.h"
#include "app/presentation/account/account_screens.h"
#include "app/presentation/account/account_widgets.h"
#include "app/presentation/account/feedback_views.h"
#include "app/presentation/account/profile_views.h"
#include "app/presentation/account/setting_screen.h"
#include "app/presentation/account/terms_page.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/data/repositories/auth_user_repository.h"
#include "app/data/repositories/device_repository.h"
#include "app/data/repositories/upload_repository.h"
#include "app/ui/webview/platform_web_view.h"

#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>

using namespace app;
using namespace app::account;

namespace gallery_account {

const QSize kPhone{375, 720};
const QSize kPane{668, 560};  // the settings dialog's content area

// The login state shown: signed in with `nickname` and `phone`, or signed out.
AuthCubit *login(QObject *owner, bool signedIn, const QString &nickname = QStringLiteral("小镜"),
                 const QString &phone = QStringLiteral("13800138000"))
{
    // The state is emitted directly, so no sign-in request takes place. `owner` becomes the Qt
    // parent and deletes the cubit.
    auto *auth = new AuthCubit(owner);
    if (signedIn) {
        UserInfo user;
        user.userId = QStringLiteral("1001");
        user.username = QStringLiteral("user1001");
        user.nickname = nickname;
        user.phone = phone;
        auth->emit(AuthState::authenticated(QStringLiteral("token"), user));
    } else {
        auth->emit(AuthState::unauthenticated());
    }
    return auth;
}

// Builds a view around a login state that is already set when `make` runs, so the view never has
// to change from another state first.
template <typename Make>
QWidget *withLogin(bool signedIn, Make make, const QString &nickname = QStringLiteral("小镜"),
                   const QString &phone = QStringLiteral("13800138000"))
{
    // The cubit is needed before the view exists, so a parentless holder owns it at first. Once
    // the holder is moved under the view, deleting the view also deletes the cubit, and does so
    // after the view's own destructor body has run.
    auto *holder = new QObject;
    AuthCubit *auth = login(holder, signedIn, nickname, phone);
    QWidget *view = make(auth);
    holder->setParent(view);
    return view;
}

// A picture file in the temporary folder, as the picker leaves them.
QString picture(int index)
{
    const QString path = QDir::temp().filePath(QStringLiteral("gallery_account_%1.png").arg(index));
    // A file that is already there is reused, so a change to the drawing below shows only after
    // the old pictures are deleted from the temporary folder.
    if (!QFile::exists(path)) {
        QImage image(240, 180, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient g(0, 0, 240, 180);
        // The remainder keeps the hue within 0 to 359. For index 4 the two hues are 268 and 388 -
        // 360 = 28, so each picture has its own pair of colours.
        g.setColorAt(0, QColor::fromHsv((index * 67) % 360, 120, 230));
        g.setColorAt(1, QColor::fromHsv((index * 67 + 120) % 360, 160, 160));
        p.fillRect(image.rect(), g);
        p.setPen(Qt::white);
        p.setFont(QFont(QStringLiteral("sans"), 40, 700));
        p.drawText(image.rect(), Qt::AlignCenter, QString::number(index + 1));
        // Painting must be finished before the image is read for saving.
        p.end();
        image.save(path);
    }
    return path;
}

UserDO user(const QString &nickname, const QString &phone)
{
    UserDO u;
    // The same id as in `login`, so the profile record and the login state describe one user.
    u.userId = 1001;
    u.nickname = nickname;
    u.phone = phone;
    return u;
}

// The state is emitted after construction and replaces the one the cubit starts with. No request
// to the repository is made here.
ProfileCubit *profile(ProfileState state)
{
    auto *cubit = new ProfileCubit(std::make_shared<AuthUserRepository>());
    cubit->emit(state);
    return cubit;
}

// The original and edited nicknames start out equal, which is the unchanged form. Entries that
// need a change overwrite only `editedNickname`.
ProfileState loaded(const QString &nickname = QStringLiteral("小镜"), const QString &phone = QStringLiteral("13800138000"))
{
    ProfileState s;
    s.userInfo = user(nickname, phone);
    s.originalNickname = nickname;
    s.editedNickname = nickname;
    return s;
}

// Works like `profile`: real repositories are handed in, but the picture comes from the emitted
// state.
FeedbackCubit *feedback(FeedbackState state)
{
    auto *cubit = new FeedbackCubit(std::make_shared<SuggestionRepository>(), std::make_shared<UploadRepositoryImpl>());
    cubit->emit(state);
    return cubit;
}

FeedbackState fullForm(bool uploading)
{
    FeedbackState s;
    s.description = gallery::longChinese() + QLatin1Char('\n') + gallery::longEnglish();
    // With `uploading`, images 3 and 4 are flagged and the last is then removed, leaving four
    // images of which only the fourth is in progress. Without it, all five stay and none is
    // flagged.
    for (int i = 0; i < 5; ++i)
        s.images.append({picture(i), QStringLiteral("https://files.example/%1.png").arg(i), uploading && i >= 3});
    if (uploading)
        s.images.removeLast();
    return s;
}

// A document page stands in for the web engine: its heading on white.
class DocumentStandIn : public ui::PlatformWebViewController {
public:
    using PlatformWebViewController::PlatformWebViewController;
    // The page is created without a parent. Once it is placed in a view, that parent deletes it,
    // so it is deleted here only while it has none. If the parent went first, the QPointer is
    // already null.
    ~DocumentStandIn() override
    {
        if (m_page && !m_page->parent())
            delete m_page.data();
    }
    // Null until `initializeEngine` has run.
    QWidget *pageSurface() const override { return m_page; }

protected:
    bool initializeEngine() override
    {
        // The page only paints, so it has no signals or slots and can be a class local to this
        // method.
        class Page : public QWidget {
        protected:
            void paintEvent(QPaintEvent *) override
            {
                QPainter p(this);
                p.fillRect(rect(), Qt::white);
                // A document's heading and body in the application's own type.
                const QRect page = rect().adjusted(24, 24, -24, -24);
                p.setPen(QColor::fromRgba(ui::palette::titleText));
                p.setFont(ui::AppFonts::font(16, 600));
                p.drawText(page, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("用户协议"));
                p.setFont(ui::AppFonts::font(14));
                // The body starts 36 pixels below the top of the heading and wraps within the same
                // margins.
                p.drawText(page.adjusted(0, 36, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                           gallery::longChinese() + QStringLiteral("\n") + gallery::longEnglish());
            }
        };
        m_page = new Page;
        return true;
    }
    // Nothing is loaded: the address is reported and the navigation completes at once, so the view
    // reaches its finished state without a network. The page looks the same for every address.
    void navigate(const QUrl &url) override
    {
        reportUrl(url.toString());
        reportLoadingState(ui::WebLoadingState::navigationCompleted);
    }

private:
    // Guarded, because the widget that shows the page may delete it before this controller goes.
    QPointer<QWidget> m_page;
};

// The confirmation card over a window of `size`, as it opens (the keyboard on the card).
QWidget *confirmation(QSize size, Confirmation asked)
{
    // `askConfirmation` is given no window, so the new one is made the root widget for the length
    // of the call. It is cleared afterwards so that a later entry doesn't reach this window by way
    // of the root.
    auto *window = new QWidget;
    window->resize(size);
    PlatformUtils::setRootWidget(window);
    askConfirmation(std::move(asked));
    PlatformUtils::setRootWidget(nullptr);
    return window;
}

// Initialising this constant registers the entries as the program starts. Only the closures are
// stored then; widgets, pictures and cubits are made when the gallery calls an entry's `make`.
const bool accountEntries = [] {
    // The one confirmation card: sign-out, the long cancellation, long texts, and a
    // confirming button of its own colour.
    const QSize desktop{1000, 700};
    // `desktop` is local to the initialiser, which has returned by the time the closure runs, so
    // it is captured by value. `kPhone` lives at namespace scope and needs no capture.
    gallery::add("account", "confirm_sign_out_desktop", desktop, [desktop] { return confirmation(desktop, logoutConfirmation()); });
    gallery::add("account", "confirm_sign_out_phone", kPhone, [] { return confirmation(kPhone, logoutConfirmation()); });
    gallery::add("account", "confirm_cancel_account_phone", kPhone,
                 [] { return confirmation(kPhone, cancelAccountConfirmation()); });
    gallery::add("account", "confirm_long_chinese", desktop, [desktop] {
        // Designated initialisers must follow the order in which the fields are declared; fields
        // left out keep their defaults, here the cancel text.
        return confirmation(desktop, {.title = gallery::longChinese(), .message = gallery::longChinese() + gallery::longChinese(),
                                      .confirmText = QStringLiteral("确认注销"), .danger = true});
    });
    gallery::add("account", "confirm_long_english", kPhone, [] {
        return confirmation(kPhone, {.title = gallery::longEnglish(), .message = gallery::longEnglish(),
                                     .cancelText = QStringLiteral("Cancel"), .confirmText = QStringLiteral("Revoke"),
                                     .confirmFill = ui::palette::reviewRed});
    });

    // The settings list.
    gallery::add("account", "settings_signed_in", kPhone, [] {
        // The setting cubit and the screen are given the same login cubit, so they cannot disagree
        // on who is signed in.
        return withLogin(true, [](AuthCubit *auth) { return new SettingScreen(new SettingCubit(auth), auth); });
    });
    gallery::add("account", "settings_signed_out", kPhone, [] {
        return withLogin(false, [](AuthCubit *auth) { return new SettingScreen(new SettingCubit(auth), auth); });
    });
    gallery::add("account", "settings_loading", kPhone, [] {
        return withLogin(true, [](AuthCubit *auth) {
            auto *cubit = new SettingCubit(auth);
            // Emitted before the screen is built, so it opens in the loading state. `copyWith` is
            // given just this one field to change.
            cubit->emit(cubit->state().copyWith({.isLoading = true}));
            return new SettingScreen(cubit, auth);
        });
    }, 100);

    // Account settings and cancellation.
    gallery::add("account", "account_setting_signed_in", kPhone, [] {
        return withLogin(true, [](AuthCubit *auth) { return new AccountSettingScreen(new SettingCubit(auth), auth); });
    });
    gallery::add("account", "account_setting_signed_out", kPhone, [] {
        return withLogin(false, [](AuthCubit *auth) { return new AccountSettingScreen(new SettingCubit(auth), auth); });
    });
    gallery::add("account", "account_setting_long_phone", kPhone, [] {
        return withLogin(true, [](AuthCubit *auth) {
            // Loading is set here as well, so this picture shows the overlong text together with
            // the busy state.
            auto *cubit = new SettingCubit(auth);
            cubit->emit(cubit->state().copyWith({.isLoading = true}));
            return new AccountSettingScreen(cubit, auth);
        }, QStringLiteral("x"), gallery::longEnglish());
    }, 100);
    gallery::add("account", "account_cancel", kPhone, [] {
        return withLogin(true, [](AuthCubit *auth) { return new AccountCancelScreen(new SettingCubit(auth), auth); });
    });
    // Smaller than `kPhone` and with a long text in place of the number, to test wrapping where
    // there is least room.
    gallery::add("account", "account_cancel_long_phone", {320, 568}, [] {
        return withLogin(true, [](AuthCubit *auth) { return new AccountCancelScreen(new SettingCubit(auth), auth); },
                         QStringLiteral("x"), gallery::longChinese());
    });
    gallery::add("account", "account_page", kPane, [] {
        return withLogin(true, [](AuthCubit *auth) { return new AccountPage(auth); });
    });
    gallery::add("account", "account_page_signed_out", kPane, [] {
        return withLogin(false, [](AuthCubit *auth) { return new AccountPage(auth); });
    });
    // The width drops from 668 to 420 while the text grows, so the row has to elide or wrap.
    gallery::add("account", "account_page_narrow_long", {420, 560}, [] {
        return withLogin(true, [](AuthCubit *auth) { return new AccountPage(auth); }, QStringLiteral("x"), gallery::longEnglish());
    });

    // Profile editing, both layouts.
    for (const bool desktop : {false, true}) {
        const QString prefix = desktop ? QStringLiteral("profile_page_") : QStringLiteral("profile_edit_");
        const QSize size = desktop ? kPane : kPhone;
        // The closures outlive the loop, so `desktop` and the state are captured by value; a
        // reference would dangle by the time a view is made.
        auto make = [desktop](ProfileState s) -> QWidget * {
            // The return type is spelled out because the branches return different classes, from
            // which the compiler could not deduce one type.
            return withLogin(true, [desktop, s](AuthCubit *auth) -> QWidget * {
                if (desktop)
                    return new ProfilePage(profile(s), auth);
                return new ProfileEditScreen(profile(s), auth);
            });
        };
        gallery::add("account", prefix + QStringLiteral("unchanged"), size, [make] { return make(loaded()); }, 100);
        gallery::add("account", prefix + QStringLiteral("changed_long"), size, [make] {
            // Both names are cut to 20 characters. The Chinese one is the saved nickname and the
            // English one the edit, so the form counts as changed.
            ProfileState s = loaded(gallery::longChinese().left(20));
            s.editedNickname = gallery::longEnglish().left(20);
            s.localAvatarPath = picture(0);
            QWidget *view = make(s);
            // The name is also put into the field by hand, so the picture shows the edit whichever
            // nickname the view took up when built. A view without such a field is left as it is.
            if (auto *field = view->findChild<QLineEdit *>(QStringLiteral("nicknameField")))
                field->setText(*s.editedNickname);
            return view;
        }, 300);
        gallery::add("account", prefix + QStringLiteral("saving"), size, [make] {
            ProfileState s = loaded();
            s.editedNickname = QStringLiteral("新的昵称");
            // A changed name is set along with the flag, so the form is pictured in the middle of
            // saving a real edit.
            s.isSubmitting = true;
            QWidget *view = make(s);
            if (auto *field = view->findChild<QLineEdit *>(QStringLiteral("nicknameField")))
                field->setText(*s.editedNickname);
            return view;
        }, 100);
        gallery::add("account", prefix + QStringLiteral("loading"), size, [make] {
            // No user is set: this is the first load. The `no_record` entry below differs from it
            // only in that `isLoading` keeps its default.
            ProfileState s;
            s.isLoading = true;
            return make(s);
        }, 100);
        gallery::add("account", prefix + QStringLiteral("no_record"), size, [make] { return make(ProfileState{}); });
    }

    // Feedback, both layouts.
    for (const bool desktop : {false, true}) {
        const QString prefix = desktop ? QStringLiteral("feedback_page_") : QStringLiteral("feedback_screen_");
        const QSize size = desktop ? kPane : kPhone;
        // As with the profile views, the return type is explicit because the two layouts are
        // different classes. No login state is needed here.
        auto make = [desktop](FeedbackState s) -> QWidget * {
            if (desktop)
                return new FeedbackPage(feedback(s));
            return new FeedbackScreen(feedback(s));
        };
        // The empty braces make a default `FeedbackState`: no text, no images.
        gallery::add("account", prefix + QStringLiteral("empty"), size, [make] { return make({}); });
        gallery::add("account", prefix + QStringLiteral("narrow"), desktop ? QSize(420, 560) : QSize(320, 568),
                     [make] { return make({}); });
        // Five finished images here; the next entry has four, the last still uploading.
        gallery::add("account", prefix + QStringLiteral("full"), size, [make] { return make(fullForm(false)); }, 300);
        gallery::add("account", prefix + QStringLiteral("uploading"), size, [make] { return make(fullForm(true)); }, 300);
        gallery::add("account", prefix + QStringLiteral("submitting"), size, [make] {
            FeedbackState s;
            // Text alone, without images, so the busy state is not mixed up with an upload in
            // progress.
            s.description = gallery::longEnglish();
            s.isLoading = true;
            return make(s);
        }, 100);
    }

    // Terms.
    gallery::add("account", "terms_list", kPane, [] { return new TermsPage; });
    gallery::add("account", "terms_document", kPane, [] {
        ui::setPlatformWebViewControllerFactory([](QObject *parent) { return new DocumentStandIn(parent); });
        auto *page = new TermsPage;
        page->showDocument(QStringLiteral("https://www.example/static-page/user-agreement"), QStringLiteral("用户协议"));
        ui::setPlatformWebViewControllerFactory({});
        return page;
    }, 100);
    // The value has no meaning of its own; it only gives the constant something to be initialised
    // with.
    return true;
}();

}  // namespace gallery_account
